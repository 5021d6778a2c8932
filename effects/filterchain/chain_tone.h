#pragma once
// The filter chain's colour grading in CIE L*a*b*: a shift of a*, the chroma factor
// and, for the illustration, the lift of the shadows.
#include "effects/filterchain/chain_params.h"
#include "effects/filterchain/chain_rows.h"

#include <cstdint>
#include <vector>

namespace tq {

// One pixel (channel 0 blue, 1 green, 2 red, sRGB-encoded 0..1, clamped first) to
// L*a*b* under D65, in doubles; and back, clamped to 0..1.
void ChainToLab(const float* bgr, double& l, double& a, double& b);
void ChainFromLab(double l, double a, double b, float* bgr);

void ChainTone(std::vector<float>& plane, int32_t w, int32_t h, const ChainParams& params, bool illustration,
               ChainRows& rows);

} // namespace tq
