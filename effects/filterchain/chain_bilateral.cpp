/*
 * Smooths a three-channel float picture while keeping its colour edges. ChainBilateralTapsFor
 * picks a sparse disc of offsets with distance weights, and ChainBilateral averages those taps
 * around each pixel, cutting the weight of colours unlike the centre. Reads come from a copy, so
 * rows do not depend on each other.
 */
#include "effects/filterchain/chain_bilateral.h"

#include "effects/filterchain/chain_sampling.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tq {

// Needs spaceSigma above 0. Sigma 8 gives r = 12, step = 17 / 6 = 2 and m = 6: offsets -12 to 12
// in twos, 113 taps within the disc instead of 441. As step is r / 6 rounded up, m never exceeds 6
// and the cost per pixel stays bounded.
ChainBilateralTaps ChainBilateralTapsFor(float spaceSigma) {
    ChainBilateralTaps taps;
    const int32_t r = std::max<int32_t>(1, static_cast<int32_t>(std::nearbyint(1.5f * spaceSigma)));
    const int32_t step = std::max<int32_t>(1, (r + 5) / 6);
    const int32_t m = r / step;
    for (int32_t dy = -m; dy <= m; ++dy)
        for (int32_t dx = -m; dx <= m; ++dx) {
            const float d2 = float(dx * step) * float(dx * step) + float(dy * step) * float(dy * step);
            if (std::sqrt(d2) > float(r)) continue;
            taps.dx.push_back(dx * step);
            taps.dy.push_back(dy * step);
            taps.weight.push_back(std::exp(-d2 / (2.0f * spaceSigma * spaceSigma)));
        }
    return taps;
}

void ChainBilateral(std::vector<float>& a, int32_t w, int32_t h, float rangeSigma, float spaceSigma,
                    ChainRows& rows) {
    if (w <= 0 || h <= 0) return;
    const ChainBilateralTaps taps = ChainBilateralTapsFor(spaceSigma);
    // The index stops at 12288, which is D = 3 (three channels each differing by 1), and the
    // interpolation also reads the entry after it, hence 12290 entries.
    constexpr int32_t kTable = 12290;
    std::vector<float> lut(kTable);
    for (int32_t i = 0; i < kTable; ++i) {
        const float t = float(i) / 4096.0f;
        lut[size_t(i)] = std::exp(-(t * t) / (2.0f * rangeSigma * rangeSigma));
    }
    const std::vector<float> copy = a;
    const size_t n = taps.dx.size();
    int32_t reach = 0;
    for (int32_t d : taps.dx) reach = std::max(reach, std::abs(d));
    rows.Run(h, [&](int32_t y) {
        std::vector<const float*> rowOf(n);
        // The mirrored row depends only on y and the tap, so it is worked out once per row.
        for (size_t t = 0; t < n; ++t) rowOf[t] = copy.data() + size_t(ReflectIndex(y + taps.dy[t], h)) * w * 3;
        for (int32_t x = 0; x < w; ++x) {
            const float* p = copy.data() + (size_t(y) * w + x) * 3;
            const bool inner = x >= reach && x < w - reach;  // no tap leaves the row
            float s0 = 0, s1 = 0, s2 = 0, sw = 0;
            for (size_t t = 0; t < n; ++t) {
                const int32_t qx = inner ? x + taps.dx[t] : ReflectIndex(x + taps.dx[t], w);
                const float* q = rowOf[t] + size_t(qx) * 3;
                const float d = (std::fabs(q[0] - p[0]) + std::fabs(q[1] - p[1]) + std::fabs(q[2] - p[2])) * 4096.0f;
                const int32_t i = std::min<int32_t>(static_cast<int32_t>(d), 12288);
                // Interpolates between table steps: D = 0.1 gives d = 409.6, so entry 409 counts
                // 0.4 and entry 410 counts 0.6.
                const float wt = (lut[size_t(i)] + (lut[size_t(i + 1)] - lut[size_t(i)]) * (d - float(i))) * taps.weight[t];
                s0 += wt * q[0];
                s1 += wt * q[1];
                s2 += wt * q[2];
                sw += wt;
            }
            float* out = a.data() + (size_t(y) * w + x) * 3;
            // The centre tap has distance weight 1 and colour weight 1, so sw does not reach 0.
            out[0] = s0 / sw;
            out[1] = s1 / sw;
            out[2] = s2 / sw;
        }
    });
}

} // namespace tq
