/*
 * Paints a watercolour on a copy of the source in a fixed order of passes. With a strong enough
 * p2, a wash layer is made first from the untouched source and kept aside. Colours then bleed
 * inside the copy, tone, saturation and contrast are adjusted, and the wash and the paper grain go
 * on last. One random generator serves the blots and then the walk, so a draw added or dropped in
 * either changes what is painted after it.
 */
#include "effects/oldpaint/op_watercolor.h"

#include "effects/oldpaint/local_contrast.h"
#include "effects/oldpaint/old_painting_banks.h"
#include "effects/oldpaint/op_hls.h"
#include "effects/oldpaint/op_watercolor_blots.h"
#include "effects/oldpaint/painter_edge_strokes.h"
#include "effects/oldpaint/painter_hooks.h"
#include "gfx/random.h"

#include <algorithm>
#include <cstdlib>

namespace tq {

namespace {

uint8_t Byte(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Colour runs between similar neighbours: p3 + 1 passes of w x h + 1 steps.
void BleedingWalk(OPImage& dst, int32_t p1, int32_t p3, LcgRandom& rnd, const OPProgress& progress) {
    const int32_t w = dst.W, h = dst.H;
    auto px = [&dst, w](int32_t x, int32_t y) { return dst.Px.data() + (size_t(y) * w + x) * 3; };
    int32_t best = 10000, x = 0, y = 0, dx = 0, dy = 0;
    const int64_t steps = int64_t(w) * h;
    // Steps between two saturation boosts. For p1 up to 255 it is at least 210 - 127 = 83, so the
    // modulo below never divides by zero.
    const int32_t period = (p3 / 2 + 210) - p1 / 2;
    for (int32_t pass = 0; pass <= p3; ++pass) {
        if (progress) progress(pass * 100 / (p3 + 1), dst);
        for (int64_t n = 0; n <= steps; ++n) {
            // best still holds the difference of the neighbour chosen in the last step: from 4 to
            // p1 - 1 the walk moves onto it, otherwise it jumps. Border pixels are redrawn below
            // because the search reads all eight neighbours.
            if (best < p1 && best >= 4) {
                x += dx;
                y += dy;
            } else {
                x = rnd.Next(w - 2) + 1;
                y = rnd.Next(h - 2) + 1;
            }
            if (x < 1 || x > w - 2 || y < 1 || y > h - 2) {
                x = rnd.Next(w - 2) + 1;
                y = rnd.Next(h - 2) + 1;
            }
            const uint8_t* here = px(x, y);
            int32_t c[3] = {here[0], here[1], here[2]};
            if (n % period == 0) {
                uint16_t hh, ll, ss;
                RGBToHLS(c[2], c[1], c[0], hh, ll, ss);
                const int32_t boosted = std::min(ss * 102 / 100, 240);
                HLSToRGB(hh, ll, boosted, c[2], c[1], c[0]);
            }
            // Stays 500 when no neighbour qualifies, which is above p1 + 15, so nothing is painted
            // and the next step jumps.
            best = 500;
            for (int i = -1; i <= 1; ++i)
                for (int j = -1; j <= 1; ++j) {
                    if (i == 0 && j == 0) continue;
                    const uint8_t* q = px(x + i, y + j);
                    const int32_t diff = std::abs(q[1] - here[1]) + std::abs(q[2] - here[2]) + std::abs(q[0] - here[0]);
                    const int32_t r = rnd.Next(3);
                    if (diff <= best - r && diff >= 4) {
                        best = diff;
                        dx = i;
                        dy = j;
                    }
                }
            // With p1 = 100, a difference up to 25 copies this colour onto the neighbour, 26 to
            // 115 averages the two into both pixels, and more paints nothing.
            if (best <= p1 + 15) {
                uint8_t* q = px(x + dx, y + dy);
                if (best > p1 / 5 + 5) {
                    const int32_t bump = int32_t(n % 8) / 5;
                    for (int k = 0; k < 3; ++k) c[k] = std::min((q[k] + c[k]) / 2 + bump, 255);
                    uint8_t* p = px(x, y);
                    for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(c[k]);
                }
                for (int k = 0; k < 3; ++k) q[k] = static_cast<uint8_t>(c[k]);
            }
        }
    }
}

} // namespace

void OPWatercolor(const OPImage& src, OPImage& dst, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5,
                  int32_t meanR, int32_t meanG, int32_t meanB, const OPProgress& progress) {
    LoadWatercolorMaps();
    const int32_t w = src.W, h = src.H;
    dst = src;
    if (w < 3 || h < 3) return;
    LcgRandom rnd{static_cast<uint32_t>(OPSeed(1969))};
    OPImage wash;
    wash.SetSize(w, h);
    wash.Fill(255);
    const bool washed = p2 >= 11;
    if (washed) {
        OPImage strokes;
        PainterEdgeStrokes(src, strokes, 15, p2 / 20 + 180, p2 / 20 + 15);
        LocalContrast(strokes, 35, meanR, meanG, meanB, 255);
        if (progress) progress(0, dst);
        WatercolorBlots(strokes, wash, p3, p2, rnd);
        strokes = {};
        LocalContrast(wash, 35, meanR, meanG, meanB, 255);
    }

    BleedingWalk(dst, p1, p3, rnd, progress);

    // p4 = 255 gives k = 42 and lifts a byte of 100 to 165; p4 = 0 gives -42 and lowers it to 58.
    // Values 125 to 129 truncate to 0 and change nothing.
    const int32_t k = (p4 - 127) / 3;
    for (uint8_t& v : dst.Px) v = Byte(k > 0 ? v + ((255 - v) * k) / 100 : v + (v * k) / 100);

    for (size_t i = 0; i < size_t(w) * h; ++i) {
        uint8_t* p = dst.Px.data() + i * 3;
        // Each channel moves 12 percent away from the pixel's mean, so 200 at a mean of 100
        // becomes 212; differences under 9 truncate to no change.
        const int32_t avg = (p[0] + p[1] + p[2]) / 3;
        for (int c = 0; c < 3; ++c) p[c] = Byte(p[c] + ((p[c] - avg) * 12) / 100);
    }

    LocalContrast(dst, 25, meanR, meanG, meanB, 255);

    if (washed)
        for (size_t i = 0; i < size_t(w) * h; ++i) {
            const uint8_t* e = wash.Px.data() + i * 3;
            // The red byte alone decides whether the wash counts as bare here. Elsewhere p2 mixes
            // the product in: 200 under a wash of 128 at p2 = 100 becomes 160.
            if (e[2] > 253) continue;
            uint8_t* p = dst.Px.data() + i * 3;
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((((p[c] * e[c]) / 255) * p2 + p[c] * (255 - p2)) / 255);
        }
    wash = {};

    const WatercolorMaps& maps = WatercolorBanks();
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* paperRow = maps.paper.data() + size_t(y % 767) * kWatercolorPaperWidth;
        uint8_t* row = dst.Row(y);
        for (int32_t x = 0; x < w; ++x) {
            // Grain darker than the paper's mean brightens the picture and lighter grain darkens
            // it: mean 200, paper 180 and p5 = 128 add 10 to all three channels.
            const int32_t t = ((maps.paperMean - paperRow[x % 1023]) * p5) / 255;
            for (int c = 0; c < 3; ++c) row[x * 3 + c] = Byte(row[x * 3 + c] + t);
        }
    }
}

} // namespace tq
