/*
 * Lays one stroke as a row of textured dabs and supplies the measurements around it. ClipStroke
 * fixes the centre line's ends, from which the dab centres are interpolated; DiscSpans gives the
 * dab outline that the cut search uses too. MarkBrushRows must run after BrA is filled and before
 * PaintStrokeBand, which relies on its column limits. A band writes its own rows alone and fades
 * against the source, not the painting, so splitting the rows into bands doesn't change the result
 * as long as strokes keep their order.
 */
#include "effects/oldpaint/impressionist_stroke.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tq {

// Fills 2 * wy2 entries, so wy2 may be at most 48 for the 97 slots. For w = 5, row i = 3 gives the
// root of 25 - 9 = 16, a half width of 4.
void DiscSpans(const ImpStroke& k, DiscSpanArray& spans) {
    const int64_t w2 = int64_t(k.w) * k.w;
    for (int32_t i = -k.wy2; i < k.wy2; ++i) {
        const int64_t i2 = int64_t(i) * i;
        int32_t h = -1;
        if (i2 <= w2) {
            const int64_t rest = w2 - i2;
            // The floating-point root may be off by one; the two loops settle it to the exact
            // integer root.
            int64_t r = int64_t(std::sqrt(double(rest)));
            while (r * r > rest) --r;
            while ((r + 1) * (r + 1) <= rest) ++r;
            h = int32_t(r);
        }
        spans[size_t(i + k.wy2)] = h;
    }
}

namespace {

// The opacity of coverage a (0..255) before fading: a * 10 / 15 for the early
// strokes (row 0), a / d for the divisors d = 1..5; and the fading of a difference
// (1..766) for the three cases. Tables instead of a division per pixel.
struct DabTables {
    uint8_t base[6][256];
    int16_t fine[768], coarse[768], plain[768];
    DabTables() {
        for (int a = 0; a < 256; ++a) {
            base[0][a] = uint8_t(a * 10 / 15);
            for (int d = 1; d <= 5; ++d) base[d][a] = uint8_t(a / d);
        }
        // A difference of 180 takes 81 (fine), 150 (coarse) or 100 (plain) off the opacity.
        for (int diff = 0; diff < 768; ++diff) {
            fine[diff] = int16_t(diff * 10 / 22);
            coarse[diff] = int16_t(diff * 10 / 12);
            plain[diff] = int16_t(diff * 10 / 18);
        }
    }
};

const DabTables& Tables() {
    static const DabTables tables;
    return tables;
}

} // namespace

void MarkBrushRows(ImpEnv& e) {
    const int32_t bh = e.BW > 0 ? int32_t(e.BrA.size()) / e.BW : 0;
    // A row without usable coverage keeps BW and -1, which leaves the painting loop nothing to do.
    e.BrFirst.assign(size_t(bh), e.BW);
    e.BrLast.assign(size_t(bh), -1);
    for (int32_t r = 0; r < bh; ++r)
        for (int32_t c = 0; c < e.BW; ++c)
            if (e.BrA[size_t(r) * size_t(e.BW) + size_t(c)] >= 15) {
                e.BrFirst[size_t(r)] = std::min(e.BrFirst[size_t(r)], c);
                e.BrLast[size_t(r)] = c;
            }
}

void PaintStrokeBand(const ImpStroke& k, const ImpEnv& e, int32_t y0, int32_t y1) {
    // Having no steps must also end here, because DabX and DabY divide by steps.
    if (k.YHi < y0 || k.YLo >= y1 || k.steps <= 0) return;
    DiscSpanArray spans;
    DiscSpans(k, spans);
    const OPImage& src = *e.Src;
    OPImage& dst = *e.Dst;
    const int32_t w = dst.W, h = dst.H;
    const int32_t bound = e.T3 / 3 + 1;
    // kNoCut is the largest int32_t, so an uncut stroke runs through all its steps.
    const int32_t lastDab = std::min(k.steps, k.CutJ);
    const DabTables& tables = Tables();
    const uint8_t* base = tables.base[k.AlphaEarly ? 0 : std::clamp(k.Div2, 1, 5)];
    const int16_t* fade = k.Fine ? tables.fine : tables.plain;
    const bool coarse = !k.Fine && k.Coarse;
    // The colour of every coverage from 15 up, packed, once a stroke is big enough
    // for the table to cost less than the per-pixel products it saves.
    uint32_t colours[256];
    // Estimates the pixels visited as window area times dabs: wx2 = wy2 = 16 with 16 steps just
    // reaches 16384. Both ways give the same colours.
    const bool table = 4 * int64_t(k.wy2) * k.steps * k.wx2 >= 16384;
    if (table)
        for (int32_t a = 15; a < 256; ++a) {
            const ImpDabColour c = DabColour(k, a);
            colours[a] = uint32_t(c.cR) | uint32_t(c.cG) << 8 | uint32_t(c.cB) << 16;
        }
    for (int32_t j = 1; j <= lastDab; ++j) {
        const int32_t cx = DabX(k, j), cy = DabY(k, j);
        const int32_t ya = std::max({cy - k.wy2, 0, y0}), yb = std::min({cy + k.wy2 - 1, h - 1, y1 - 1});
        for (int32_t y = ya; y <= yb; ++y) {
            // The cut dab is the last one in the loop, so nothing after this row remains to be
            // painted.
            if (j == k.CutJ && y > k.CutY) return;
            const int32_t half = spans[size_t(y - cy + k.wy2)];
            const int32_t brushY = y - cy + e.BHdiv2;
            // Column x reads brush column x - cx + BWdiv2, so the brush's limits are shifted back
            // by the same amount. The dab's rows must fit into the brush, as brushY isn't clipped.
            const int32_t xs = std::max({cx - k.wx2, 0, cx - half, cx - e.BWdiv2 + e.BrFirst[size_t(brushY)]});
            int32_t xe = std::min({w - 1, cx + k.wx2 - 1, cx + half, cx - e.BWdiv2 + e.BrLast[size_t(brushY)]});
            // The pixel at the cut isn't painted. A whole-row cut has CutX = kNoCut and passes
            // unshortened.
            if (j == k.CutJ && y == k.CutY && xe >= k.CutX) xe = k.CutX - 1;
            const uint8_t* s = src.Row(y);
            uint8_t* d = dst.Row(y);
            const size_t brushRow = size_t(brushY) * size_t(e.BW);
            for (int32_t x = xs; x <= xe; ++x) {
                const size_t bi = brushRow + size_t(x - cx + e.BWdiv2);
                const int32_t a = e.BrA[bi];
                if (a < 15) continue;
                const int32_t relief = 255 - e.BrR[bi];
                ImpDabColour c;
                if (table) {
                    const uint32_t packed = colours[a];
                    c = {int32_t(packed & 255), int32_t((packed >> 8) & 255), int32_t(packed >> 16)};
                } else {
                    c = DabColour(k, a);
                }
                const int32_t diff = DabDiff(s + size_t(x) * 3, c);
                // Coverage 200 with divisor 1 and a plain difference of 90 gives 200 - 50 = 150.
                int32_t al = base[a] - (coarse && diff >= bound ? tables.coarse[diff] : fade[diff]);
                al = std::clamp(al, 0, 255);
                if (al < 5) continue;
                uint8_t* p = d + size_t(x) * 3;
                // Relief darkens the colour before it is mixed in: al 128, relief 255, colour 200
                // over an old 100 gives (12800 + 25500) >> 8 = 149.
                p[2] = uint8_t(((p[2] * (256 - al) + ((al * relief * c.cR) >> 8)) >> 8) & 255);
                p[1] = uint8_t(((p[1] * (256 - al) + ((al * relief * c.cG) >> 8)) >> 8) & 255);
                p[0] = uint8_t(((p[0] * (256 - al) + ((al * relief * c.cB) >> 8)) >> 8) & 255);
            }
        }
    }
}

void ClipStroke(ImpStroke& k, const OPImage& img, int32_t x, int32_t y, int32_t len, double c, double s) {
    auto reach = [&](int32_t dir) {
        for (int32_t r = 1; r <= len; ++r) {
            // The floor is taken before the direction is applied, so both ways step through
            // mirrored points; the ends below are computed in the same form and land on points
            // tested here.
            const int32_t px = x + dir * int32_t(std::floor(r * c)), py = y + dir * int32_t(std::floor(r * s));
            if (px < 0 || py < 0 || px >= img.W || py >= img.H) return r - 1;
            const uint8_t* p = img.Row(py) + size_t(px) * 3;
            // Backs off by half the dab radius plus one to keep the round end from spilling over
            // the border: a hit at r = 20 with w = 8 gives 15.
            if (std::abs(p[0] - k.B) + std::abs(p[2] - k.R) + std::abs(p[1] - k.G) >= 180)
                return std::max(r - k.w / 2 - 1, 0);
        }
        return len;
    };
    const int32_t back = reach(-1), fwd = reach(+1);
    k.x0 = std::clamp(x - int32_t(std::floor(c * back)), 0, img.W - 1);
    k.y0 = std::clamp(y - int32_t(std::floor(s * back)), 0, img.H - 1);
    k.x1 = x + int32_t(std::floor(c * fwd));
    k.y1 = y + int32_t(std::floor(s * fwd));
}

// Differences are summed with their signs before the magnitudes are taken, so light and dark
// deviations cancel while an even shift counts in full: 10 too bright in each byte gives 270 / 9 =
// 30. Near the edge the clamping counts border pixels repeatedly.
int32_t PaintDiff(const OPImage& src, const OPImage& dst, int32_t x, int32_t y) {
    int32_t d[3] = {0, 0, 0};
    for (int32_t j = -1; j <= 1; ++j)
        for (int32_t i = -1; i <= 1; ++i) {
            const int32_t px = std::clamp(x + 2 * i, 0, src.W - 1), py = std::clamp(y + 2 * j, 0, src.H - 1);
            const uint8_t* s = src.Row(py) + size_t(px) * 3;
            const uint8_t* t = dst.Row(py) + size_t(px) * 3;
            for (int k = 0; k < 3; ++k) d[k] += t[k] - s[k];
        }
    return (std::abs(d[0]) + std::abs(d[1]) + std::abs(d[2])) / 9;
}

} // namespace tq
