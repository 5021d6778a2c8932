/*
 * Paints by trial: random places are drawn until the canvas differs enough from a contrast-raised
 * copy of the source, and BrushMark then decides whether a mark is laid there. When the attempts
 * for a size are used up, the mark shrinks by a tenth, until it falls below the smallest size. A
 * new shape at a new angle is built at each size change and each time n reaches a multiple of 500.
 * The edge picture is made before painting but used in the closing BrushstrokesDarken.
 */
#include "effects/oldpaint/op_brushstrokes.h"

#include "effects/oldpaint/local_contrast.h"
#include "effects/oldpaint/old_painting_banks.h"
#include "effects/oldpaint/op_brush_mark.h"
#include "effects/oldpaint/op_mark_shapes.h"
#include "effects/oldpaint/op_resize.h"
#include "effects/oldpaint/painter_edge_strokes.h"
#include "effects/oldpaint/painter_hooks.h"
#include "gfx/random.h"

#include <algorithm>
#include <cstdlib>

namespace tq {

void BrushstrokesDarken(OPImage& dst, const OPImage& ref, const OPImage& edges, int32_t p4) {
    const int32_t w = dst.W, h = dst.H;
    for (int32_t y = 0; y < h - 1; ++y)
        for (int32_t x = 0; x < w - 1; ++x) {
            const size_t i = (size_t(y) * w + x) * 3;
            int32_t t[3];
            for (int k = 0; k < 3; ++k) t[k] = (std::abs(dst.Px[i + k] - ref.Px[i + k]) + 2 * (255 - edges.Px[i + k])) / 3;
            // A canvas error of 30 where the edge bytes are 0 gives (30 + 510) / 3 = 180, and p4 =
            // 255 then takes 180 * 255 / 300 = 153 off each byte. Where the edge bytes are 255 the
            // same error takes off 8.
            const int32_t total = (t[0] + t[1] + t[2]) / 3;
            for (int k = 0; k < 3; ++k) dst.Px[i + k] = static_cast<uint8_t>(std::max(dst.Px[i + k] - (total * p4) / 300, 0));
        }
}

void OPBrushstrokes(const OPImage& src, OPImage& dst, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5,
                    int32_t meanR, int32_t meanG, int32_t meanB, const OPProgress& progress, const OPBrushList& brushes) {
    OPBrushstrokesObserved(src, dst, p1, p2, p3, p4, p5, meanR, meanG, meanB, progress, brushes, {});
}

void OPBrushstrokesObserved(const OPImage& src, OPImage& dst, int32_t p1, int32_t p2, int32_t p3, int32_t p4,
                            int32_t p5, int32_t meanR, int32_t meanG, int32_t meanB, const OPProgress& progress,
                            const OPBrushList& brushes, const BrushAttemptObserver& observer) {
    LoadWatercolorMaps();
    LoadPainting7();
    const int32_t w = src.W, h = src.H;
    dst = {};
    dst.SetSize(w, h);
    dst.Fill(255);
    if (w < 3 || h < 3) return;
    if (progress) progress(0, dst);

    OPImage ref = src;
    LocalContrast(ref, 10, meanR, meanG, meanB, 255);

    bool first = true;
    // Places, shapes and angles all draw from this generator, so adding, dropping or reordering a
    // draw changes the whole painting.
    LcgRandom rnd{static_cast<uint32_t>(OPSeed(1969))};
    const int32_t k1 = 2 * p5 + 514;
    const int32_t k2 = (255 - p5) / 10;
    const int32_t size = p2 + 6;
    // Holding p1 to p2 keeps the divisor below at least 1 and lets the loop start.
    p1 = std::min(p1, p2);
    int32_t cur = size;
    // The budget is mark area per size, so small marks get more attempts. For 1000 x 800, p1 = 0,
    // p2 = 150 and p3 = 50 it is 20,000,000 / 2 * 4 = 40,000,000, and the first size of 156 gets
    // 40,000,000 / 24,336 = 1643.
    int64_t budget = int64_t((int64_t(w) * h) / 2) * p3;
    budget /= (p2 - p1) / 100 + 1;
    budget = std::min<int64_t>(budget * 4, 700000000);
    int64_t count = budget / (int64_t(cur) * cur);

    OPImage edges;
    PainterEdgeStrokes(ref, edges, 4, 180, 20);

    OPImage st;
    st.SetSize(size, size);
    ResizeNearest(StrokeMap(0), st);
    BrushMark mark;
    mark.Build(st);
    int32_t n = 1, tries = 0;
    auto percent = [&] { return std::min((size - cur) * 100 / std::max(size - p1, 1), 99); };

    while (cur >= p1 + 5) {
        if (first) {
            // In the first phase n moves on in about one of six turns, which stretches that phase
            // without raising count.
            if (rnd.Next(100) <= 15) ++n;
        } else {
            ++n;
        }
        int32_t x = rnd.Next(w), y = rnd.Next(h);
        // After 1001 redraws the last place is taken even if it already matches, so a finished
        // canvas cannot hang the loop.
        for (int redraw = 0; redraw < 1001; ++redraw) {
            const int32_t at = (y * w + x) * 3 + 2;
            if (std::abs(ref.Px[size_t(at)] - dst.Px[size_t(at)]) >= k2) break;
            x = rnd.Next(w);
            y = rnd.Next(h);
        }
        if (n >= count) {
            first = false;
            cur = cur * 90 / 100;
            count = budget / (int64_t(cur) * cur);
            st.SetSize(cur, cur);
            // A zero n makes the next test rebuild the mark at the new size; without it Try would
            // go on with the old one. With p3 = 0 count is 0, and each size gets a single attempt.
            n = 0;
            if (progress) progress(percent(), dst);
        }
        if (n % 500 == 0) {
            first = false;
            const OPImage shape = ChooseMarkShape(brushes, rnd);
            ResizeBilinear(shape, st);
            const OPImage rot = RotateGrey(st, rnd.Next(360));
            // The last row and column keep the unturned shape. Try does not paint them from their
            // values, but they still count in its mean and errors.
            for (int32_t my = 0; my < cur - 1; ++my)
                for (int32_t mx = 0; mx < cur - 1; ++mx) {
                    const size_t i = (size_t(my) * cur + mx) * 3 + 2;
                    st.Px[i] = rot.Px[i];
                }
            mark.Build(st);
        }
        const bool laid = mark.Try(ref, dst, x, y, first, p5, k1);
        if (observer) observer(cur, x, y, laid, dst);
        ++tries;
        if (progress && tries % 16384 == 0) progress(percent(), dst);
    }

    BrushstrokesDarken(dst, ref, edges, p4);
}

} // namespace tq
