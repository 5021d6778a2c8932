#include "effects/painting/source_alpha.h"

#include "gfx/image.h"
#include "gfx/parallel.h"

namespace tq {

void KeepSourceAlpha(QImage& painting, const QImage& source) {
    if (painting.isNull() || source.size() != painting.size()) return;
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
                const uint32_t colour = PixA(p) == 0 ? Unpremultiply(s[x]) : Unpremultiply(p);
                d[x] = Premultiply((a << 24) | (colour & 0xFFFFFFu));
            }
        }
    });
}

} // namespace tq
