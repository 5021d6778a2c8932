#pragma once
// Fitting the pending vector result to a new picture size. Scaling copies what it
// changes, keeps the archived states untouched and takes no new stamp.
#include "gfx/image.h"
#include "vector/vector_records.h"

namespace tq {

class PendingVectorResult;

// A fresh list with every point, gradient point and area scaled (areas rounded
// half to even).
RegionList ScaleVectorRegions(const RegionList& regions, float sx, float sy);

// Scales the pending result to NewWidth x NewHeight: regions, overlay outlines, the seam
// stroke (by the mean factor), patches (offsets and sizes rounded, at least 1 x 1,
// their strokes by the mean factor). Outline and overlay widths and masks stay.
void ScaleVectorResult(PendingVectorResult& result, int newWidth, int newHeight, float sx, float sy);

// Scales the result to `image`'s size when they differ (nothing for nil or an empty result).
void FitVectorResultToImage(PendingVectorResult& result, const SharedPicture& image);

// For a picture owning the result: the result drawn at the new size; on success the
// result is scaled to it and the new picture becomes its owner. Nil otherwise.
SharedPicture ScaleVectorResultForImage(PendingVectorResult& result, const SharedPicture& image, int newWidth,
                                        int newHeight);

} // namespace tq
