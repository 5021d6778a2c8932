/*
 * Finds edges by a 3 x 3 brightness gradient and draws fading dark lines along the strong ones on
 * a layer of their own. RenderEdgeStrokes first fills two gradient arrays and only then draws,
 * since the lines cross rows and subtract from what earlier lines left there. EdgeStrokeOverlay
 * has it fill a layer of the source's size and blends that layer onto a painting.
 */
#include "effects/painting/edge_strokes.h"

#include "engine/effect_context.h"
#include "gfx/parallel.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace tq {

namespace {

inline int Luma(uint32_t p) { return (59 * static_cast<int>(PixG(p)) + 30 * static_cast<int>(PixR(p)) + 11 * static_cast<int>(PixB(p))) / 100; }

} // namespace

void RenderEdgeStrokes(const SharedPicture& source, QImage& target, int threshold, int darkness, int length) {
    if (!source || source->isNull() || target.isNull()) return;
    if (threshold <= 0) threshold = 24;
    darkness = std::clamp(darkness, 0, 255);
    if (length <= 0) length = 60;
    // Cleared before the size checks, so a picture under 3 pixels wide or high, which has no pixel
    // with all eight neighbours, leaves a transparent target.
    target.fill(0u);
    const QImage copy = source->format() == kPixelFormat ? *source : source->convertToFormat(kPixelFormat);
    if (copy.isNull()) return;
    const int W = copy.width(), H = copy.height();
    if (W < 3 || H < 3) return;

    bool transparent = false;
    for (int y = 0; y < H && !transparent; ++y) {
        const uint32_t* row = ConstRow(copy, y);
        for (int x = 0; x < W; ++x)
            if (PixA(row[x]) != 255) {
                transparent = true;
                break;
            }
    }
    QImage layer = MakeSurface(W, H);
    RequireAllocated(layer);
    if (!transparent) layer.fill(0xFFFFFFFFu);
    RowWriter rows(layer);

    // Gradients first, in parallel (they only read the copy); the strokes reach into
    // other rows and are drawn in order afterwards.
    std::vector<int16_t> gxs(static_cast<size_t>(W) * H, 0), gys(static_cast<size_t>(W) * H, 0);
    ParallelForBands(1, H - 1, 16, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint32_t* up = ConstRow(copy, y - 1);
            const uint32_t* mid = ConstRow(copy, y);
            const uint32_t* dn = ConstRow(copy, y + 1);
            for (int x = 1; x < W - 1; ++x) {
                const int a = Luma(up[x - 1]), b = Luma(up[x]), c = Luma(up[x + 1]);
                const int d = Luma(mid[x - 1]), f = Luma(mid[x + 1]);
                const int g = Luma(dn[x - 1]), hh = Luma(dn[x]), i = Luma(dn[x + 1]);
                // Left column minus right with weights 1 2 1: the sum lies in -1020..1020, so a
                // quarter of it fits -255..255. The outermost pixels are not visited and keep
                // gradient 0.
                const int gx = std::clamp((a + 2 * d + g - c - 2 * f - i) / 4, -255, 255);
                const int gy = std::clamp((a + 2 * b + c - g - 2 * hh - i) / 4, -255, 255);
                gxs[static_cast<size_t>(y) * W + x] = static_cast<int16_t>(gx);
                gys[static_cast<size_t>(y) * W + x] = static_cast<int16_t>(gy);
            }
        }
    });

    auto darken = [&](int px, int py, int v) {
        if (px < 0 || py < 0 || px >= W || py >= H) return;
        uint32_t& p = rows(py)[px];
        // Alpha 0 marks a pixel no stroke has reached yet: it becomes opaque white first, so v is
        // taken from 255 and not from 0.
        if (transparent && PixA(p) == 0) p = 0xFFFFFFFFu;
        const uint32_t r = std::max(0, static_cast<int>(PixR(p)) - v), g = std::max(0, static_cast<int>(PixG(p)) - v),
                       b = std::max(0, static_cast<int>(PixB(p)) - v);
        p = MakePix(transparent ? 255u : PixA(p), r, g, b);
    };
    for (int y = 1; y < H - 1; ++y) {
        WaitWhilePaused();
        for (int x = 1; x < W - 1; ++x) {
            const int gx = gxs[static_cast<size_t>(y) * W + x], gy = gys[static_cast<size_t>(y) * W + x];
            const int m = (std::abs(gx) + std::abs(gy)) >> 1;
            // A gradient whose two parts differ by less than 2 in size, a nearly exact diagonal,
            // gets no stroke however strong it is.
            if (m < threshold || std::abs(std::abs(gx) - std::abs(gy)) < 2) continue;
            // A quarter turn from the gradient, so the stroke runs along the edge; with gx 0 the
            // gradient is vertical and the stroke horizontal. atan loses the gradient's sign,
            // which does not matter as both directions are drawn.
            const double theta = gx != 0 ? std::atan(static_cast<double>(gy) / gx) + 1.5707 : 3.14159;
            const int steps = ((m >> 2) * length) / 50;
            if (steps == 0) continue;
            const double ct = std::cos(theta), st = std::sin(theta);
            for (int k = 0; k <= steps; ++k) {
                // With m 100, length 60 and darkness 150 there are 30 steps and v falls from 60 to
                // 30; darkness 50 takes 25 more off, 35 down to 5.
                const int v = ((m >> 1) * length) / 50 - k - (150 - darkness) / 4;
                if (v <= 0) break;
                const int dx = static_cast<int>(std::floor(k * ct)), dy = static_cast<int>(std::floor(k * st));
                // At k = 0 both calls hit the same pixel, so the stroke's centre is darkened by v
                // twice.
                darken(x - dx, y - dy, v);
                darken(x + dx, y + dy, v);
            }
        }
    }
    QPainter p(&target);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(0, 0, layer);
}

void EdgeStrokeOverlay(const SharedPicture& source, QImage& dest, int threshold, int darkness, int length, int mode,
                       int strength) {
    if (!source || source->isNull() || dest.isNull() || source->width() == 0 || source->height() == 0) return;
    QImage layer = MakeSurface(source->width(), source->height());
    RequireAllocated(layer);
    RenderEdgeStrokes(source, layer, threshold, darkness, length);
    const double s = std::clamp(strength, 0, 100) / 100.0;
    if (s == 0.0) return;  // a fully transparent layer changes nothing
    QPainter p(&dest);
    p.setOpacity(s);
    // Multiply and darken leave the painting as it is under the layer's white; overlay brightens
    // its mid tones there.
    p.setCompositionMode(mode == 1   ? QPainter::CompositionMode_Darken
                         : mode == 2 ? QPainter::CompositionMode_Overlay
                                     : QPainter::CompositionMode_Multiply);
    p.drawImage(0, 0, layer);
}

} // namespace tq
