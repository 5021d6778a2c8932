/*
 * Blurs a plane in place with a horizontal and then a vertical pass, or on a shrunken plane when
 * sigma is large. ChainGauss picks the way; GaussReduced averages blocks, calls ChainGauss again
 * on the small plane and interpolates back up. That second call has a sigma below 6, so the
 * recursion is one level deep.
 */
#include "effects/filterchain/chain_gauss.h"

#include "effects/filterchain/chain_sampling.h"

#include <algorithm>
#include <cmath>

namespace tq {

ChainKernel ChainGaussKernel(float sigma) {
    ChainKernel k;
    // Forcing n odd gives the kernel a centre tap: sigma 1.1 gives 9.8, rounded to 10, made 11, so
    // R = 5. A sigma of 0.05 gives n = 1 and R = 0, which ChainGauss treats as no blur.
    int32_t n = static_cast<int32_t>(std::nearbyint(8.0f * sigma + 1.0f));
    n |= 1;
    k.R = n / 2;
    k.K.resize(size_t(2 * k.R + 1));
    double sum = 0;
    std::vector<double> raw(k.K.size());
    for (int32_t i = -k.R; i <= k.R; ++i) {
        raw[size_t(i + k.R)] = std::exp(-double(i) * i / (2.0 * double(sigma) * sigma));
        sum += raw[size_t(i + k.R)];
    }
    for (size_t i = 0; i < raw.size(); ++i) k.K[i] = static_cast<float>(raw[i] / sum);
    return k;
}

namespace {

void GaussReduced(std::vector<float>& plane, int32_t w, int32_t h, int32_t channels, float sigma, ChainRows& rows) {
    const int32_t s = static_cast<int32_t>(sigma / 3.0f);
    // Rounded up so that leftover pixels get a block: w = 10 and s = 3 make 4 blocks, the last one
    // a single pixel wide.
    const int32_t wl = (w + s - 1) / s, hl = (h + s - 1) / s;
    std::vector<float> low(size_t(wl) * hl * channels);
    rows.Run(hl, [&](int32_t ly) {
        const int32_t y0 = ly * s, y1 = std::min(h, y0 + s);
        for (int32_t lx = 0; lx < wl; ++lx) {
            const int32_t x0 = lx * s, x1 = std::min(w, x0 + s);
            // Blocks at the right and bottom may be cut off, so the mean divides by the pixels
            // really summed and not by s * s.
            const float count = float((y1 - y0) * (x1 - x0));
            for (int32_t c = 0; c < channels; ++c) {
                float sum = 0;
                for (int32_t y = y0; y < y1; ++y)
                    for (int32_t x = x0; x < x1; ++x) sum += plane[(size_t(y) * w + x) * channels + c];
                low[(size_t(ly) * wl + lx) * channels + c] = sum / count;
            }
        }
    });
    // The caller guarantees sigma > 6, so s is at least 2 and sigma / s lies from 3 to 4.5. For
    // sigma 10, s is 3 and the small plane is blurred with 3.33.
    ChainGauss(low, wl, hl, channels, sigma / float(s), rows);
    const float inv = 1.0f / float(s);
    rows.Run(h, [&](int32_t y) {
        // Maps pixel centres to block centres; without the half-pixel terms the result would
        // shift. With s = 2, rows 0, 1 and 2 map to -0.25, 0.25 and 0.75, and the sampler clamps
        // the first to 0.
        const float fy = (float(y) + 0.5f) * inv - 0.5f;
        float* out = plane.data() + size_t(y) * w * channels;
        for (int32_t x = 0; x < w; ++x) {
            const float fx = (float(x) + 0.5f) * inv - 0.5f;
            for (int32_t c = 0; c < channels; ++c)
                out[size_t(x) * channels + c] = SampleBilinear(low.data(), wl, hl, channels, c, fx, fy);
        }
    });
}

} // namespace

void ChainGauss(std::vector<float>& plane, int32_t w, int32_t h, int32_t channels, float sigma, ChainRows& rows) {
    if (!(sigma > 0.0f) || w <= 0 || h <= 0) return;
    if (sigma > 6.0f) {
        GaussReduced(plane, w, h, channels, sigma, rows);
        return;
    }
    const ChainKernel k = ChainGaussKernel(sigma);
    if (k.R <= 0) return;
    const int32_t r = k.R;
    // The mirrored indices are worked out once, offset by r so that index -r sits at slot 0. They
    // stay valid even when r exceeds the width or height, as ReflectIndex folds repeatedly.
    std::vector<int32_t> idxX(size_t(w + 2 * r)), idxY(size_t(h + 2 * r));
    for (int32_t i = -r; i < w + r; ++i) idxX[size_t(i + r)] = ReflectIndex(i, w);
    for (int32_t i = -r; i < h + r; ++i) idxY[size_t(i + r)] = ReflectIndex(i, h);
    std::vector<float> tmp(plane.size());
    rows.Run(h, [&](int32_t y) {
        const float* in = plane.data() + size_t(y) * w * channels;
        float* out = tmp.data() + size_t(y) * w * channels;
        for (int32_t x = 0; x < w; ++x)
            for (int32_t c = 0; c < channels; ++c) {
                float sum = 0;
                for (int32_t t = -r; t <= r; ++t)
                    sum += k.K[size_t(t + r)] * in[size_t(idxX[size_t(x + t + r)]) * channels + c];
                out[size_t(x) * channels + c] = sum;
            }
    });
    const size_t stride = size_t(w) * channels;
    // The vertical pass adds whole weighted rows of tmp, so memory is read in order. It can
    // overwrite plane because the finished horizontal pass left everything it needs in tmp.
    rows.Run(h, [&](int32_t y) {
        float* out = plane.data() + size_t(y) * stride;
        std::fill(out, out + stride, 0.0f);
        for (int32_t t = -r; t <= r; ++t) {
            const float kt = k.K[size_t(t + r)];
            const float* in = tmp.data() + size_t(idxY[size_t(y + t + r)]) * stride;
            for (size_t i = 0; i < stride; ++i) out[i] += kt * in[i];
        }
    });
}

} // namespace tq
