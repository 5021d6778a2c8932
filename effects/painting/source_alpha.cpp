/*
 * Replaces a premultiplied painting's alpha with the source's, in parallel row bands: each pixel
 * whose alpha differs is composited over the source's straight colour, then premultiplied again by
 * the source's alpha.
 */
#include "effects/painting/source_alpha.h"

#include "gfx/image.h"
#include "gfx/parallel.h"

#include <algorithm>
#include <cmath>

namespace tq {

void KeepSourceAlpha(QImage& painting, const QImage& source) {
    if (painting.isNull() || source.size() != painting.size()) return;
    // Converted only when needed, so that the loop can read whole 32-bit pixels.
    const QImage src = source.format() == kPixelFormat ? source : source.convertToFormat(kPixelFormat);
    RequireAllocated(src);
    const RowWriter rows(painting);
    ParallelForBands(0, painting.height(), 32, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint32_t* s = ConstRow(src, y);
            uint32_t* d = rows(y);
            for (int x = 0; x < painting.width(); ++x) {
                const uint32_t a = PixA(s[x]);
                const uint32_t p = d[x];
                if (a == PixA(p)) continue;  // nothing to change (a fully transparent pixel is 0)
                if (a == 0) {
                    d[x] = 0;
                    continue;
                }
                // What the painting does not cover shows the source's colour.
                const uint32_t under = Unpremultiply(s[x]);
                const double rest = (255.0 - PixA(p)) / 255.0;
                auto channel = [&](int shift) {
                    const double colour = ((p >> shift) & 0xFF) + ((under >> shift) & 0xFF) * rest;
                    // Colour may not exceed alpha in a premultiplied pixel, hence the upper limit
                    // a. With a = 128 and a painted channel 40 at alpha 64 over 200: 40 + 200 *
                    // 191 / 255 = 189.8, stored as 95.
                    return static_cast<uint32_t>(std::clamp(std::lround(colour * a / 255.0), 0L, static_cast<long>(a)));
                };
                d[x] = MakePix(a, channel(16), channel(8), channel(0));
            }
        }
    });
}

} // namespace tq
