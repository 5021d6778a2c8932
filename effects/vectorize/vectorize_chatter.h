#pragma once
// Chatter flips of Vectorize: in every 2 x 2 checkerboard of two colours (left by
// diagonal edges) the pixel that fits the other colour best flips to it.
#include "effects/vectorize/vectorize_run_state.h"

namespace tq {

// Fills state.chIdx from the regions, flips in place scanning windows top to bottom
// and left to right (later windows see earlier flips) and relabels when anything
// flipped.
void ChatterFlips(VectorizeRunState& state);

} // namespace tq
