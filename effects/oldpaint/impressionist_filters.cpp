/*
 * Two in-place filters over packed three-byte pixels, each treating the picture's border apart
 * from its inside.
 */
#include "effects/oldpaint/impressionist_filters.h"

#include <algorithm>
#include <vector>

namespace tq {

void Saturate(OPImage& img, int32_t amount) {
    for (int32_t y = 0; y < img.H - 1; ++y) {
        uint8_t* row = img.Row(y);
        for (int32_t x = 0; x < img.W - 1; ++x) {
            uint8_t* p = row + size_t(x) * 3;
            const int32_t avg = (p[0] + p[1] + p[2]) / 3;
            // With bytes 100, 150, 200 and amount 50 the mean is 150 and the result 75, 150, 225.
            for (int k = 0; k < 3; ++k) p[k] = uint8_t(std::clamp(p[k] + ((p[k] - avg) * amount) / 100, 0, 255));
        }
    }
}

void Sharpen(OPImage& img) {
    if (img.W < 3 || img.H < 3) return;
    // Neighbours are read from this copy; otherwise rows already sharpened would leak into the
    // next.
    const std::vector<uint8_t> copy = img.Px;
    const size_t stride = size_t(img.W) * 3;
    for (int32_t y = 1; y < img.H - 1; ++y) {
        const uint8_t* up = copy.data() + size_t(y - 1) * stride;
        const uint8_t* mid = up + stride;
        const uint8_t* down = mid + stride;
        uint8_t* out = img.Row(y);
        for (size_t i = 3; i + 3 < stride; ++i) {
            const int32_t n = (up[i - 3] + up[i] + up[i + 3] + mid[i - 3] + mid[i + 3] + down[i - 3] + down[i] +
                               down[i + 3]) >> 3;
            // A flat area is unchanged: v = n = 100 gives 400 >> 2 = 100.
            out[i] = uint8_t(std::min(std::max(5 * mid[i] - n, 0) >> 2, 255));
        }
    }
}

} // namespace tq
