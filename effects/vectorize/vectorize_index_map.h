#pragma once
// The index map of Vectorize: every pixel's palette entry through the cell table, then
// one simultaneous pass that moves isolated pixels to the dominant neighbouring colour
// when that colour fits nearly as well (thin lines are kept).
#include "effects/vectorize/vectorize_run_state.h"

namespace tq {

// Fills state.indexMap from state.rgbBuf through state.wuTag (kNoColour where the
// source alpha is below 128 or the prefiltered alpha is 0); drops the cell table.
void QuantizePass(VectorizeRunState& state);

// Reads a frozen copy (state.hystSrc) and writes state.indexMap; border pixels stay.
void HysteresisPass(VectorizeRunState& state);

} // namespace tq
