#pragma once
// The filter chain's flow: the tangent field along the picture's edges, and the
// smoothing of a plane along it.
#include "effects/filterchain/chain_rows.h"

#include <cstdint>
#include <vector>

namespace tq {

// The unit vector along the edges at every pixel: the structure tensor of the three
// channels' Sobel derivatives (mirrored at the edges), blurred with `sigma`, and the
// eigenvector of its larger eigenvalue turned a quarter; (0, 1) where the tensor
// vanishes.
void ChainFlow(const std::vector<float>& a, int32_t w, int32_t h, float sigma, std::vector<float>& tx,
               std::vector<float>& ty, ChainRows& rows);

// Every pixel of a plane of `channels` floats becomes its Gaussian mean along a
// straight line on its own tangent, sampled every max(1, trunc(sigma / 3)) pixels out
// to 2.5 sigma each way (clamped bilinear samples of a copy). Nothing for sigma <= 0.
void ChainAlong(std::vector<float>& plane, int32_t w, int32_t h, int32_t channels, const std::vector<float>& tx,
                const std::vector<float>& ty, float sigma, ChainRows& rows);

} // namespace tq
