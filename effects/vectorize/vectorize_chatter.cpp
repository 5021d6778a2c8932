/*
 * Breaks up two-colour checkerboards in the label map. Region labels are first turned into palette
 * indices, one serial scan then changes pixels in place, and the regions are rebuilt from the
 * result if something changed. The scan can't be split across rows, because a window reads what
 * earlier windows wrote.
 */
#include "effects/vectorize/vectorize_chatter.h"

#include "effects/vectorize/vectorize_colour_metrics.h"
#include "effects/vectorize/vectorize_progress.h"
#include "effects/vectorize/vectorize_regions.h"
#include "engine/effect_context.h"
#include "gfx/parallel.h"

namespace tq {

void ChatterFlips(VectorizeRunState& s) {
    const int w = s.w, h = s.h;
    const size_t sw = static_cast<size_t>(w);
    s.chIdx.assign(s.labelMap.size(), 0);
    ParallelFor(0, h, [&](int y) {
        const size_t row = static_cast<size_t>(y) * sw;
        for (size_t x = 0; x < sw; ++x) s.chIdx[row + x] = s.regionPal[static_cast<size_t>(s.labelMap[row + x])];
    });
    bool flipped = false;
    std::vector<uint8_t>& ch = s.chIdx;
    for (int y = 0; y + 1 < h; ++y) {
        for (int x = 0; x + 1 < w; ++x) {
            const size_t p = static_cast<size_t>(y) * sw + static_cast<size_t>(x);
            const int a = ch[p], b = ch[p + 1];
            if (a == b || ch[p + sw + 1] != a || ch[p + sw] != b || a == kNoColour || b == kNoColour) continue;
            const size_t quad[4] = {p, p + 1, p + sw, p + sw + 1};
            // The cost is how much farther the pixel lies from the other colour than from its own,
            // and it may be negative. When all four pixels cost 18000 or more the checkerboard
            // stays; on equal costs the first pixel in quad order wins.
            int64_t bestCost = 18000;
            int chosen = -1;
            for (int i = 0; i < 4; ++i) {
                const int own = ch[quad[i]];
                const int other = own != a ? a : b;
                const int64_t cost = static_cast<int64_t>(PixelPaletteDistance(s, quad[i], other)) -
                                     static_cast<int64_t>(PixelPaletteDistance(s, quad[i], own));
                if (cost < bestCost) {
                    bestCost = cost;
                    chosen = i;
                }
            }
            if (chosen >= 0) {
                uint8_t& v = ch[quad[chosen]];
                v = static_cast<uint8_t>(v != a ? a : b);
                flipped = true;
            }
        }
        if ((y & 0xFF) == 0) {
            VectSubProgress(s, 59, 1, y, h);
            CheckCancellation();
        }
    }
    if (flipped) LabelRegions(s, ch);
}

} // namespace tq
