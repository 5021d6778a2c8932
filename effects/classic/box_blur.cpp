/*
 * Averages a plane over a sliding window, in one direction per call. BoxBlurH and BoxBlurV choose
 * between a single direct call and bands on the team; BlurRows and BlurCols do the work on an
 * inclusive range. Both keep running sums in double, which limits the rounding error of repeated
 * adding and subtracting.
 */
#include "effects/classic/box_blur.h"

#include "effects/classic/par_bands.h"

#include <algorithm>

namespace tq::classic {

void BlurRows(const float* src, float* dst, int32_t w, int32_t r, int32_t y0, int32_t y1) {
    const float inv = 1.0f / static_cast<float>(2 * r + 1);
    for (int32_t y = y0; y <= y1; ++y) {
        const float* s = src + size_t(y) * w;
        float* d = dst + size_t(y) * w;
        auto at = [&](int32_t x) { return static_cast<double>(s[std::clamp(x, 0, w - 1)]); };
        double sum = 0;
        // Primes the sum one step before x = 0, so the loop can treat the first position like the
        // others. For a row 4, 8, 6 with r = 1 it starts at 4 + 4 + 4 = 12; x = 0 adds 8 and drops
        // 4, and 16 / 3 is the mean of 4, 4, 8.
        for (int32_t p = -r - 1; p <= r - 1; ++p) sum += at(p);
        for (int32_t x = 0; x < w; ++x) {
            sum += at(x + r) - at(x - r - 1);
            d[x] = static_cast<float>(sum * inv);
        }
    }
}

void BlurCols(const float* src, float* dst, int32_t w, int32_t h, int32_t r, int32_t x0, int32_t x1) {
    if (x1 < x0) return;
    const float inv = 1.0f / static_cast<float>(2 * r + 1);
    const int32_t n = x1 - x0 + 1;
    // One sum per column lets the plane be walked row by row, in memory order.
    std::vector<double> sums(size_t(n), 0.0);
    auto row = [&](int32_t y) { return src + size_t(std::clamp(y, 0, h - 1)) * w + x0; };
    for (int32_t p = -r - 1; p <= r - 1; ++p) {
        const float* s = row(p);
        for (int32_t k = 0; k < n; ++k) sums[k] += s[k];
    }
    for (int32_t y = 0; y < h; ++y) {
        const float* add = row(y + r);
        const float* sub = row(y - r - 1);
        float* d = dst + size_t(y) * w + x0;
        for (int32_t k = 0; k < n; ++k) {
            sums[k] += static_cast<double>(add[k]) - static_cast<double>(sub[k]);
            d[k] = static_cast<float>(sums[k] * inv);
        }
    }
}

void BoxBlurH(const FloatPlane& src, FloatPlane& dst, int32_t w, int32_t h, int32_t r, OPTeam* team) {
    if (w <= 0 || h <= 0) return;
    if (!team || team->Size() < 2 || int64_t(w) * h < 20000) {
        BlurRows(src.data(), dst.data(), w, r, 0, h - 1);
        return;
    }
    RunBands(*team, h, std::min(h, 2 * team->Size()),
             [&](int32_t lo, int32_t hi) { BlurRows(src.data(), dst.data(), w, r, lo, hi); });
}

void BoxBlurV(const FloatPlane& src, FloatPlane& dst, int32_t w, int32_t h, int32_t r, OPTeam* team) {
    if (w <= 0 || h <= 0) return;
    if (!team || team->Size() < 2 || int64_t(w) * h < 20000 || w < 64) {
        BlurCols(src.data(), dst.data(), w, h, r, 0, w - 1);
        return;
    }
    // From 64 columns on, w / 32 is at least 2.
    RunBands(*team, w, std::min(w / 32, 2 * team->Size()),
             [&](int32_t lo, int32_t hi) { BlurCols(src.data(), dst.data(), w, h, r, lo, hi); });
}

} // namespace tq::classic
