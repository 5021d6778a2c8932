/*
 * Shrinks a three-channel byte image by averaging a box of source pixels into each target pixel,
 * with the column ranges worked out once for use in the row loop.
 */
#include "effects/classic/downscale_image.h"

#include <algorithm>
#include <vector>

namespace tq::classic {

OPImage DownscaleImage(const OPImage& src, int32_t w2, int32_t h2) {
    OPImage out;
    out.SetSize(w2, h2);
    if (w2 <= 0 || h2 <= 0 || src.W <= 0 || src.H <= 0) return out;
    const double sx = double(src.W) / w2, sy = double(src.H) / h2;
    std::vector<int32_t> xs0(w2), xs1(w2);
    for (int32_t x = 0; x < w2; ++x) {
        xs0[x] = static_cast<int32_t>(x * sx);
        // The lower bound of one column keeps n above zero when the target is wider than the
        // source. For 5 columns cut to 2, sx is 2.5 and the boxes are columns 0 to 1 and 2 to 4.
        xs1[x] = std::max(xs0[x] + 1, std::min(src.W, static_cast<int32_t>((x + 1) * sx)));
    }
    for (int32_t y = 0; y < h2; ++y) {
        const int32_t y0 = static_cast<int32_t>(y * sy);
        const int32_t y1 = std::max(y0 + 1, std::min(src.H, static_cast<int32_t>((y + 1) * sy)));
        uint8_t* d = out.Row(y);
        for (int32_t x = 0; x < w2; ++x) {
            const int32_t x0 = xs0[x], x1 = xs1[x];
            const int64_t n = int64_t(x1 - x0) * (y1 - y0);
            int64_t sum[3] = {0, 0, 0};
            for (int32_t yy = y0; yy < y1; ++yy) {
                const uint8_t* s = src.Row(yy) + size_t(x0) * 3;
                for (int32_t xx = x0; xx < x1; ++xx, s += 3) {
                    sum[0] += s[0];
                    sum[1] += s[1];
                    sum[2] += s[2];
                }
            }
            // Adding n / 2 rounds halves up: a sum of 7 over 2 pixels gives 4.
            for (int c = 0; c < 3; ++c) d[size_t(x) * 3 + c] = static_cast<uint8_t>((sum[c] + n / 2) / n);
        }
    }
    return out;
}

} // namespace tq::classic
