/*
 * Assigns a palette index to every pixel and then smooths out stray ones. QuantizePass must run
 * first: it fills the index map that HysteresisPass copies and corrects. Both work on rows in
 * parallel, which holds because a row's task writes its own pixels alone and reads data that stays
 * unchanged during the pass.
 */
#include "effects/vectorize/vectorize_index_map.h"

#include "effects/vectorize/vectorize_colour_metrics.h"
#include "effects/vectorize/vectorize_palette.h"
#include "gfx/parallel.h"

namespace tq {

void QuantizePass(VectorizeRunState& s) {
    const int w = s.w;
    s.indexMap.assign(static_cast<size_t>(w) * s.h, kNoColour);
    ParallelFor(0, s.h, [&](int y) {
        const size_t row = static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            const size_t p = row + static_cast<size_t>(x);
            if (PixelA(s.srcBuf[p]) >= 128 && PixelA(s.rgbBuf[p]) != 0)
                s.indexMap[p] = s.wuTag[static_cast<size_t>(ColourCell(StraightColour(s.rgbBuf[p])))];
        }
    });
    s.wuTag = std::vector<uint8_t>();
}

void HysteresisPass(VectorizeRunState& s) {
    const int w = s.w, h = s.h;
    // Copied before the size test, so hystSrc is filled even for pictures too small to have an
    // inner pixel.
    s.hystSrc = s.indexMap;
    if (w < 3 || h < 3) return;
    const std::vector<uint8_t>& src = s.hystSrc;
    ParallelFor(1, h - 1, [&](int y) {
        for (int x = 1; x < w - 1; ++x) {
            const size_t p = static_cast<size_t>(y) * w + static_cast<size_t>(x);
            const int c = src[p];
            if (c == kNoColour) continue;
            // Neighbours in the order (-1,-1), (0,-1), (+1,-1), (-1,0), (+1,0), (-1,+1), (0,+1), (+1,+1).
            const size_t up = p - static_cast<size_t>(w), down = p + static_cast<size_t>(w);
            const int n[8] = {src[up - 1], src[up], src[up + 1], src[p - 1], src[p + 1], src[down - 1], src[down], src[down + 1]};
            // Thin-line guard: opposite neighbours both of the own colour.
            if ((n[0] == c && n[7] == c) || (n[1] == c && n[6] == c) || (n[2] == c && n[5] == c) || (n[3] == c && n[4] == c))
                continue;
            // After the guard at most one pixel of each opposite pair has the own colour, so this
            // count ends at 4 or less.
            int same = 0;
            int count[kMaxPaletteEntries] = {};
            for (int v : n) {
                if (v == kNoColour) continue;
                if (v == c)
                    ++same;
                else if (v < kMaxPaletteEntries)
                    ++count[v];
            }
            const Rgb8 colour = StraightColour(s.rgbBuf[p]);
            // The pixel's distance to its present palette colour is the yardstick: a candidate may
            // be at most 9000 farther away.
            const int64_t d0 = WeightedDistance(colour, PaletteEntry(s, c));
            int best = -1, bestCount = 0;
            for (int k = 0; k < kMaxPaletteEntries; ++k) {
                if (count[k] == 0 || k == c) continue;
                // The strict comparison lets the lower palette index win when two candidates have
                // equally many neighbours.
                if (WeightedDistance(colour, PaletteEntry(s, k)) - d0 <= 9000 && count[k] > bestCount) {
                    best = k;
                    bestCount = count[k];
                }
            }
            // A change needs a lead of two neighbours: with same = 1, three neighbours of the
            // other colour move the pixel and two do not.
            if (best >= 0 && bestCount >= same + 2) s.indexMap[p] = static_cast<uint8_t>(best);
        }
    });
}

} // namespace tq
