/*
 * Derives a direction for each pixel from the colour gradients of a 3-channel plane, then averages
 * planes along such directions. ChainFlow runs in two passes with a blur between them: the first
 * gathers gradient products into three planes, ChainGauss spreads them over the neighbourhood, and
 * the second turns each pixel's blurred triple into a unit vector. ChainAlong takes those vectors
 * as they are and needs one for each pixel of the plane it smooths. Rows run in parallel, so each
 * pass writes only its own row and reads neighbours from planes that the pass leaves alone.
 */
#include "effects/filterchain/chain_flow.h"

#include "effects/filterchain/chain_gauss.h"
#include "effects/filterchain/chain_sampling.h"

#include <algorithm>
#include <cmath>

namespace tq {

void ChainFlow(const std::vector<float>& a, int32_t w, int32_t h, float sigma, std::vector<float>& tx,
               std::vector<float>& ty, ChainRows& rows) {
    const size_t n = size_t(w) * h;
    std::vector<float> e(n), f(n), g(n);
    rows.Run(h, [&](int32_t y) {
        const int32_t ym = ReflectIndex(y - 1, h), yp = ReflectIndex(y + 1, h);
        for (int32_t x = 0; x < w; ++x) {
            // At x = 0 both neighbours mirror to column 1, so gx is 0 there; the same happens to
            // gy on the first and last rows.
            const int32_t xm = ReflectIndex(x - 1, w), xp = ReflectIndex(x + 1, w);
            auto v = [&](int32_t xx, int32_t yy, int32_t c) { return a[(size_t(yy) * w + xx) * 3 + c]; };
            float se = 0, sf = 0, sg = 0;
            for (int32_t c = 0; c < 3; ++c) {
                const float gx = (v(xp, ym, c) - v(xm, ym, c)) + 2.0f * (v(xp, y, c) - v(xm, y, c)) +
                                 (v(xp, yp, c) - v(xm, yp, c));
                const float gy = 2.0f * (v(x, yp, c) - v(x, ym, c)) + (v(xm, yp, c) - v(xm, ym, c)) +
                                 (v(xp, yp, c) - v(xp, ym, c));
                se += gx * gx;
                sf += gx * gy;
                sg += gy * gy;
            }
            const size_t i = size_t(y) * w + x;
            e[i] = se;
            f[i] = sf;
            g[i] = sg;
        }
    });
    // The products are blurred, not the gradients: the two sides of a thin line have opposite
    // gradients that would cancel, while their squares add up.
    ChainGauss(e, w, h, 1, sigma, rows);
    ChainGauss(f, w, h, 1, sigma, rows);
    ChainGauss(g, w, h, 1, sigma, rows);
    tx.assign(n, 0.0f);
    ty.assign(n, 1.0f);
    rows.Run(h, [&](int32_t y) {
        for (int32_t x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            const double ee = e[i], ff = f[i], gg = g[i];
            const double d = std::sqrt((ee - gg) * (ee - gg) + 4.0 * ff * ff);
            const double lambda = (ee + gg + d) / 2.0;
            // The gradient's eigenvector is (ff, lambda - ee), and (lambda - ee, -ff) is
            // perpendicular to it, so it runs along the edge. With ee = gg = ff = 1, d is 2,
            // lambda is 2 and the result points along (1, -1).
            const double vx = lambda - ee, vy = -ff;
            const double len = std::sqrt(vx * vx + vy * vy);
            if (len > 1e-12) {
                tx[i] = static_cast<float>(vx / len);
                ty[i] = static_cast<float>(vy / len);
            } else {
                // Besides flat areas, this catches purely vertical edges: ee = 4, ff = gg = 0
                // gives lambda = 4 and a zero vector, and (0, 1) is then the true edge direction.
                tx[i] = 0.0f;
                ty[i] = 1.0f;
            }
        }
    });
}

void ChainAlong(std::vector<float>& plane, int32_t w, int32_t h, int32_t channels, const std::vector<float>& tx,
                const std::vector<float>& ty, float sigma, ChainRows& rows) {
    if (!(sigma > 0.0f) || w <= 0 || h <= 0) return;
    // Wide blurs skip pixels to bound the work: sigma 10 gives step 3 and n = ceil(25 / 3) = 9
    // samples each way, sigma 5 gives step 1 and n = 13.
    const int32_t step = std::max<int32_t>(1, static_cast<int32_t>(sigma / 3.0f));
    const int32_t n = static_cast<int32_t>(std::ceil(2.5f * sigma / float(step)));
    std::vector<float> wk(size_t(n) + 1, 0.0f);
    // The centre weighs 1 and each wk[k] counts twice, once forward and once backward. Clamped
    // sampling yields a value even outside the plane, so one sum serves all pixels and a constant
    // plane keeps its value.
    float ws = 1.0f;
    for (int32_t k = 1; k <= n; ++k) {
        const float d = float(k * step);
        wk[size_t(k)] = std::exp(-(d * d) / (2.0f * sigma * sigma));
        ws += 2.0f * wk[size_t(k)];
    }
    // Pixels read neighbours from other rows that may already be overwritten, so all samples come
    // from this copy.
    const std::vector<float> copy = plane;
    rows.Run(h, [&](int32_t y) {
        // Room for three channels; the callers' planes have 1 or 3, and the branch for other than
        // 3 samples channel 0 alone.
        float acc[3];
        for (int32_t x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            const float dx = float(step) * tx[i], dy = float(step) * ty[i];
            for (int32_t c = 0; c < channels; ++c) acc[c] = copy[i * channels + c];
            for (int32_t k = 1; k <= n; ++k) {
                const float fx = float(x) + float(k) * dx, fy = float(y) + float(k) * dy;
                const float bx = float(x) - float(k) * dx, by = float(y) - float(k) * dy;
                if (channels == 3) {
                    float f[3], b[3];
                    SampleBilinear3(copy.data(), w, h, fx, fy, f);
                    SampleBilinear3(copy.data(), w, h, bx, by, b);
                    for (int32_t c = 0; c < 3; ++c) {
                        acc[c] += wk[size_t(k)] * f[c];
                        acc[c] += wk[size_t(k)] * b[c];
                    }
                } else {
                    acc[0] += wk[size_t(k)] * SampleBilinear(copy.data(), w, h, 1, 0, fx, fy);
                    acc[0] += wk[size_t(k)] * SampleBilinear(copy.data(), w, h, 1, 0, bx, by);
                }
            }
            for (int32_t c = 0; c < channels; ++c) plane[i * channels + c] = acc[c] / ws;
        }
    });
}

} // namespace tq
