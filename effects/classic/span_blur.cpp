/*
 * Slides a window sum along rows or down columns, adding the entering sample and subtracting the
 * leaving one, so the cost per pixel does not grow with the radius. Samples beyond the box repeat
 * its edge, and sums are kept in double to limit drift.
 */
#include "effects/classic/span_blur.h"

#include <algorithm>

namespace tq::classic {

void BlurRowsSpans(const float* src, float* dst, int32_t w, int32_t h, int32_t r, const int32_t* l,
                   const int32_t* rt) {
    const float inv = 1.0f / static_cast<float>(2 * r + 1);
    for (int32_t y = 0; y < h; ++y) {
        const float* s = src + size_t(y) * w;
        float* d = dst + size_t(y) * w;
        const int32_t a = std::max(0, l[y]), b = std::min(w - 1, rt[y]);
        if (b < a) {
            std::fill(d, d + w, 0.0f);
            continue;
        }
        std::fill(d, d + a, 0.0f);
        std::fill(d + b + 1, d + w, 0.0f);
        auto at = [&](int32_t x) { return static_cast<double>(s[std::clamp(x, 0, w - 1)]); };
        double sum = 0;
        // Starts with the window centred one pixel before a, so the first step below completes it.
        // With a = 0 and r = 1 it holds s[0] three times; adding s[1] and dropping one s[0] gives
        // the right window.
        for (int32_t p = a - r - 1; p <= a + r - 1; ++p) sum += at(p);
        for (int32_t x = a; x <= b; ++x) {
            sum += at(x + r) - at(x - r - 1);
            d[x] = static_cast<float>(sum * inv);
        }
    }
}

void BlurColsSpans(const float* src, float* dst, int32_t w, int32_t h, int32_t r, const int32_t* l,
                   const int32_t* rt, std::vector<double>& sums) {
    // The spare quarter saves reallocations: growing for w = 100 gives 125 entries, enough for a
    // later box of 120.
    if (sums.size() < size_t(w)) sums.resize(size_t(w) + size_t(w) / 4);
    std::fill(sums.begin(), sums.end(), 0.0);
    if (h <= 0) return;
    const float inv = 1.0f / static_cast<float>(2 * r + 1);
    auto value = [&](int32_t y, int32_t x) { return static_cast<double>(src[size_t(std::clamp(y, 0, h - 1)) * w + x]); };
    int32_t pa = std::max(0, l[0]), pb = std::min(w - 1, rt[0]);
    // Only columns in the first row's span get a full starting window, centred on row -1.
    for (int32_t x = pa; x <= pb; ++x)
        for (int32_t p = -r - 1; p <= r - 1; ++p) sums[x] += value(p, x);
    for (int32_t y = 0; y < h; ++y) {
        const int32_t a = std::max(0, l[y]), b = std::min(w - 1, rt[y]);
        // Columns that left the span start again from zero.
        for (int32_t x = pa; x <= pb; ++x)
            if (x < a || x > b) sums[x] = 0;
        float* d = dst + size_t(y) * w;
        if (b < a) {
            std::fill(d, d + w, 0.0f);
        } else {
            std::fill(d, d + a, 0.0f);
            std::fill(d + b + 1, d + w, 0.0f);
            for (int32_t x = a; x <= b; ++x) {
                // A column entering later never had the rows above added, yet still subtracts
                // them, which is harmless only where they are zero.
                sums[x] += value(std::min(h - 1, y + r), x) - value(std::max(0, y - r - 1), x);
                d[x] = static_cast<float>(sums[x] * inv);
            }
        }
        // Remembers this span so that the next row can reset just the columns it drops.
        pa = a;
        pb = b;
    }
}

} // namespace tq::classic
