#pragma once
// Prefilter of Vectorize: removes isolated spikes, blurs lightly, smooths textures
// while keeping colour edges and steepens the edges again, so that the palette and
// the regions come out large and clean. Controlled by P2 ("smoothing") alone.
#include "effects/vectorize/vectorize_run_state.h"

#include <QImage>

#include <cstdint>
#include <utility>
#include <vector>

namespace tq {

struct PrefilterSettings {
    float blurSigma = 0;
    int smoothRadius = 0;
    int smoothPasses = 0;
    float rangeStrength = 0;
    float steepK = 1;
};
// P2 limited to 0..100.
PrefilterSettings PrefilterSettingsFor(int p2);

// A pixel brighter or darker (R + G + B) than all 8 neighbours by more than 45 takes the
// fourth darkest neighbour; only opaque pixels off the border. Pictures under 3 x 3
// come back unchanged.
std::vector<uint32_t> SpikeMedian(const std::vector<uint32_t>& src, int w, int h);

// Pushes opaque pixels off the border that lie in the middle three fifths of their
// 3 x 3 brightness range away from the weighted local mean by `steepK`, limited to
// the block's range per channel.
std::vector<uint32_t> SteepenEdges(const std::vector<uint32_t>& src, int w, int h, float steepK);

// The blur strips of a picture `height` rows high: (first row, rows) of each.
std::vector<std::pair<int, int>> BlurStrips(int height);
// Draws `image` blurred (clamped edges) into `surface` of the same size, strip by
// strip in parallel, each strip blurred with 32 rows of margin.
void BlurInStrips(const QImage& image, QImage& surface, float sigma);

// Fills state.rgbBuf (and state.steepK) from state.srcBuf.
void RunPrefilter(VectorizeRunState& state, int p2);

} // namespace tq
