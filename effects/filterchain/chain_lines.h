#pragma once
// The illustration's ink lines: a difference of Gaussians across the flow of the
// luminance, smoothed along the flow and turned into ink by a soft threshold.
#include "effects/filterchain/chain_params.h"
#include "effects/filterchain/chain_rows.h"

#include <cstdint>
#include <vector>

namespace tq {

// The ink plane of the 3-channel plane `a` (0 black ink, 1 paper).
std::vector<float> ChainLines(const std::vector<float>& a, int32_t w, int32_t h, const ChainParams& params, float s,
                              ChainRows& rows);

} // namespace tq
