#pragma once
// A blend of two vector results of one picture, one drawn as outlines only and one
// filled, made into one result: the fills with the outlines as an overlay drawn over
// or under them with the blend's opacity and multiply setting.
#include "vector/vector_records.h"

namespace tq {

class PendingVectorResult;

// Same number of regions, loops and segments, equal start points, segment kinds, end
// points and (for curves) control points, within float tolerance. Colours, areas and
// gradients are not compared.
bool SameRegionGeometry(const RegionList& a, const RegionList& b);

// Makes the outlines of the archived generation `outlineStamp` the overlay of the
// pending result (or, blended again, draws it once more or brings it over the fills).
// False, changing nothing, when the pending result has no regions, has patches, or the
// generation is missing or does not match. On True a new stamp names the new state.
bool AddOutlineOverlay(PendingVectorResult& result, int outlineStamp, bool multiply, float opacity);

} // namespace tq
