#pragma once
// The filter chain's edge-preserving smoothing of the three colour channels.
#include "effects/filterchain/chain_rows.h"

#include <cstdint>
#include <vector>

namespace tq {

// The taps of a space sigma: radius R = round(1.5 sigma) (at least 1) sampled every
// (R + 5) div 6 pixels, the offsets of the square grid within distance R, each with
// the weight exp(-d^2 / (2 sigma^2)).
struct ChainBilateralTaps {
    std::vector<int32_t> dx, dy;
    std::vector<float> weight;
};
ChainBilateralTaps ChainBilateralTapsFor(float spaceSigma);

// Every pixel of the 3-channel plane `a` becomes the mean of the taps around it
// (mirrored at the edges), weighted by the tap's weight and by
// exp(-D^2 / (2 rangeSigma^2)) of the colour distance D (sum of the channels'
// absolute differences), looked up in a table of 4096 steps a unit.
void ChainBilateral(std::vector<float>& a, int32_t w, int32_t h, float rangeSigma, float spaceSigma,
                    ChainRows& rows);

} // namespace tq
