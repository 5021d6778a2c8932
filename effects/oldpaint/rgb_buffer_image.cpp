/*
 * Copies a blue-green-red byte canvas into a premultiplied image, clipped to the smaller of the
 * requested size and the destination.
 */
#include "effects/oldpaint/rgb_buffer_image.h"

#include "gfx/image.h"

#include <algorithm>

namespace tq {

void RGBBufferToImage(const OPImage& img, const std::vector<uint8_t>& alpha, int32_t w, int32_t h, QImage& dest) {
    if (w <= 0 || h <= 0 || dest.isNull()) return;
    if (img.W < w || img.H < h || img.Px.size() < size_t(img.W) * size_t(img.H) * 3) return;
    if (!alpha.empty() && alpha.size() < size_t(w) * size_t(h)) return;
    // Conversion replaces the image, so it must come before the row writer is made.
    if (dest.format() != kPixelFormat) {
        dest = dest.convertToFormat(kPixelFormat);
        RequireAllocated(dest);
    }
    dest.fill(Qt::transparent);
    const RowWriter rows(dest);
    const int32_t cols = std::min(w, dest.width()), lines = std::min(h, dest.height());
    for (int32_t y = 0; y < lines; ++y) {
        const uint8_t* s = img.Row(y);
        uint32_t* out = rows(y);
        for (int32_t x = 0; x < cols; ++x, s += 3) {
            const uint32_t a = alpha.empty() ? 255u : alpha[size_t(y) * w + x];
            // Premultiplies with truncation: a byte of 200 at alpha 128 becomes 100.
            out[x] = MakePix(a, s[2] * a / 255, s[1] * a / 255, s[0] * a / 255);
        }
    }
}

} // namespace tq
