/*
 * Sharpens the picture in place while reading only from a padded copy made beforehand, so
 * rewritten pixels never feed later windows. Column sums over nine rows are rebuilt for each
 * output row, and a nine-column window slides along them.
 */
#include "effects/oldpaint/local_contrast.h"

#include "effects/oldpaint/painter_hooks.h"

#include <algorithm>
#include <vector>

namespace tq {

void LocalContrast(OPImage& img, int32_t amount, int32_t meanR, int32_t meanG, int32_t meanB, uint8_t fill) {
    const int32_t w = img.W, h = img.H;
    if (w <= 0 || h <= 0 || img.Px.size() < size_t(w) * size_t(h) * 3) return;
    const int32_t pw = w + 18, ph = h + 18;
    std::vector<uint8_t> pad(size_t(pw) * ph * 3, fill);
    // The order matters: the last copy, at (9, 9), puts the picture in its true place, and the
    // earlier ones survive only in the top and left margins.
    const int32_t offsets[4][2] = {{0, 0}, {9, 0}, {0, 9}, {9, 9}};
    for (const auto& o : offsets)
        for (int32_t y = 0; y < h && y + o[1] < ph; ++y) {
            const int32_t cols = std::min(w, pw - o[0]);
            std::copy_n(img.Row(y), size_t(cols) * 3, pad.data() + (size_t(y + o[1]) * pw + o[0]) * 3);
        }
    const int32_t means[3] = {meanB, meanG, meanR};
    std::vector<int32_t> colSum(size_t(pw) * 3);
    // i is the window's top row, its centre i + 4 being picture row i - 5; ph - 15 equals h + 3,
    // so rows 0 to h - 2 are written.
    for (int32_t i = 5; i <= ph - 15; ++i) {
        OPPausePoint();
        std::fill(colSum.begin(), colSum.end(), 0);
        for (int32_t r = i; r <= i + 8; ++r) {
            const uint8_t* row = pad.data() + size_t(r) * pw * 3;
            for (int32_t c = 0; c < pw * 3; ++c) colSum[c] += row[c];
        }
        int32_t sum[3] = {0, 0, 0};
        for (int32_t c = 5; c <= 13; ++c)
            for (int k = 0; k < 3; ++k) sum[k] += colSum[size_t(c) * 3 + k];
        for (int32_t p = 5; p <= pw - 15; ++p) {
            // Sliding adds the entering column p + 8 and drops p - 1.
            if (p > 5)
                for (int k = 0; k < 3; ++k) sum[k] += colSum[size_t(p + 8) * 3 + k] - colSum[size_t(p - 1) * 3 + k];
            const uint8_t* centre = pad.data() + (size_t(i + 4) * pw + (p + 4)) * 3;
            uint8_t* out = img.Row(i - 5) + size_t(p - 5) * 3;
            for (int k = 0; k < 3; ++k) {
                const int32_t v = centre[k];
                // With v = 100, a neighbour sum of 7200 and a mean of 60, m is (2 * 90 + 60) / 3 =
                // 80; an amount of 50 then gives 110.
                const int32_t m = (2 * ((sum[k] - v) / 80) + means[k]) / 3;
                out[k] = uint8_t(std::clamp(v + ((v - m) * amount) / 100, 0, 255));
            }
        }
    }
}

} // namespace tq
