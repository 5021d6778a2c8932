#pragma once
// Small-region merging of Vectorize: regions below the minimum detail size join a
// suitable neighbour, round after round (at most 64), and the map is relabelled.
#include "effects/vectorize/vectorize_run_state.h"

namespace tq {

// Nothing happens unless minArea > 1 and there are at least two regions.
void MergeSmallRegions(VectorizeRunState& state);

} // namespace tq
