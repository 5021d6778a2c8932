#pragma once
// The filter chain's Gaussian blur: separable, mirrored at the edges, and computed
// on a block-mean plane for sigmas above 6.
#include "effects/filterchain/chain_rows.h"

#include <cstdint>
#include <vector>

namespace tq {

// The normalized kernel of `sigma`: round(8 sigma + 1) taps made odd, radius half
// of that; taps exp(-k^2 / (2 sigma^2)) divided by their sum.
struct ChainKernel {
    int32_t R = 0;
    std::vector<float> K;  // 2R + 1 taps, K[R] the centre
};
ChainKernel ChainGaussKernel(float sigma);

// Blurs a w x h plane of `channels` floats a pixel in place, each channel on its own.
// Nothing for sigma <= 0 or a kernel of radius 0. Above sigma 6 the plane is reduced
// to the means of s x s blocks (s = trunc(sigma / 3)), that plane blurred with
// sigma / s, and every pixel sampled back bilinearly.
void ChainGauss(std::vector<float>& plane, int32_t w, int32_t h, int32_t channels, float sigma, ChainRows& rows);

} // namespace tq
