#pragma once
// Regions of Vectorize: 4-connected runs of equal palette index, with their areas,
// colours and the pixel pairs on their borders.
#include "effects/vectorize/vectorize_run_state.h"

#include <cstdint>
#include <vector>

namespace tq {

// Rewrites labelMap, regionCount, regionArea, regionPal and boundaryPairs from `map`
// (w x h palette indices). Labels are numbered in the raster order of each region's
// first pixel.
void LabelRegions(VectorizeRunState& state, const std::vector<uint8_t>& map);

// The area below which a region counts as small: minArea, and for a region of an
// extra colour minArea div 3 (at least 1).
int RegionMinArea(const VectorizeRunState& state, int region);

} // namespace tq
