/*
 * Finds dark lines by comparing a narrow and a wide average of the luminance taken across the
 * local edge direction. ChainFlow supplies that direction, the signed difference goes into one
 * plane, ChainAlong smooths it along the edges to join broken strokes, and a soft threshold turns
 * it into ink in the same plane. All lengths are multiplied by the scale s.
 */
#include "effects/filterchain/chain_lines.h"

#include "effects/filterchain/chain_flow.h"
#include "effects/filterchain/chain_sampling.h"

#include <cmath>

namespace tq {

std::vector<float> ChainLines(const std::vector<float>& a, int32_t w, int32_t h, const ChainParams& params, float s,
                              ChainRows& rows) {
    std::vector<float> tx, ty;
    ChainFlow(a, w, h, params.LineFlow * s, tx, ty, rows);
    const size_t count = size_t(w) * h;
    std::vector<float> lum(count);
    rows.Run(h, [&](int32_t y) {
        for (int32_t x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            // Channel 0 is blue and 2 is red, so the red weight 0.299 goes with index 2.
            lum[i] = 0.299f * a[i * 3 + 2] + 0.587f * a[i * 3 + 1] + 0.114f * a[i * 3];
        }
    });
    const float s1 = params.LineW * s, s2 = 1.6f * s1;
    // Both Gaussians share the reach of the wider one: s1 = 1.1 gives s2 = 1.76 and n = 4. If n is
    // 0, the centre weights of 1 below still keep the divisions valid.
    const int32_t n = static_cast<int32_t>(2.5f * s2);
    std::vector<float> g1(size_t(n) + 1), g2(size_t(n) + 1);
    for (int32_t k = 1; k <= n; ++k) {
        const float k2 = float(k) * float(k);
        g1[size_t(k)] = std::exp(-k2 / (2.0f * s1 * s1));
        g2[size_t(k)] = std::exp(-k2 / (2.0f * s2 * s2));
    }
    std::vector<float> d(count);
    rows.Run(h, [&](int32_t y) {
        for (int32_t x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            // The tangent turned a quarter, so the samples step across the edge.
            const float nx = -ty[i], ny = tx[i];
            float sum1 = lum[i], sum2 = lum[i], w1 = 1.0f, w2 = 1.0f;
            for (int32_t k = 1; k <= n; ++k) {
                const float kf = float(k);
                const float v = SampleBilinear(lum.data(), w, h, 1, 0, float(x) + kf * nx, float(y) + kf * ny) +
                                SampleBilinear(lum.data(), w, h, 1, 0, float(x) - kf * nx, float(y) - kf * ny);
                sum1 += g1[size_t(k)] * v;
                w1 += 2.0f * g1[size_t(k)];
                sum2 += g2[size_t(k)] * v;
                w2 += 2.0f * g2[size_t(k)];
            }
            // On flat ground both means are equal and the default LineRho leaves 0.0012 times the
            // luminance, slightly positive. A pixel darker than its surroundings pulls the narrow
            // mean down further and makes the result negative.
            d[i] = sum1 / w1 - params.LineRho * sum2 / w2;
        }
    });
    lum = {};
    ChainAlong(d, w, h, 1, tx, ty, params.LineSmooth * s, rows);
    rows.Run(h, [&](int32_t y) {
        for (int32_t x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            const float e = d[i] + params.LineEps;
            // The curve meets 1 at e = 0, so ink fades in without a jump. With LinePhi 160, e =
            // -0.005 gives 1 + tanh(-0.8), about 0.34.
            d[i] = e < 0.0f ? 1.0f + std::tanh(params.LinePhi * e) : 1.0f;
        }
    });
    return d;
}

} // namespace tq
