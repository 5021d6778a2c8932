/*
 * Paints through a soft-edged rectangle by way of a temporary layer over just the device pixels
 * the clip can touch. The callback paints into the layer under the canvas's mapping, shifted to
 * the layer's origin. If the mapped clip still has upright edges, each layer pixel is then
 * multiplied by its row coverage times its column coverage; otherwise an antialiased mask of the
 * clip is multiplied in while the layer's painter is still open. The result goes onto the canvas
 * pixel for pixel.
 */
#include "effects/stylize/tile_soft_clip.h"

#include "gfx/image.h"

#include <QPaintDevice>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tq {

namespace {

// Coverage of pixels first .. first + n - 1 by the interval [lo, hi].
std::vector<float> Coverage(int first, int n, double lo, double hi) {
    std::vector<float> c(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double x = first + i;
        // The overlap of [x, x + 1] with the interval: with lo = 2.25, pixel 2 gets 0.75 and pixel
        // 3 gets 1 if hi is at least 4. The clamp turns the negative overlap of a pixel outside
        // into 0.
        c[static_cast<size_t>(i)] = static_cast<float>(std::clamp(std::min(x + 1, hi) - std::max(x, lo), 0.0, 1.0));
    }
    return c;
}

uint32_t Scale(uint32_t p, float f) {
    const auto s = [f](uint32_t v) { return static_cast<uint32_t>(static_cast<float>(v) * f + 0.5f); };
    return MakePix(s(PixA(p)), s(PixR(p)), s(PixG(p)), s(PixB(p)));
}

// True when the mapped rectangle is an axis-aligned rectangle again (a transform of
// translations, scales and quarter turns).
bool StaysAxisAligned(const QTransform& t) {
    // A turn by 45 degrees has all four terms non-zero and fails both tests; the type check rules
    // out shears and projections.
    const bool straight = std::abs(t.m12()) < 1e-9 && std::abs(t.m21()) < 1e-9;
    const bool quarter = std::abs(t.m11()) < 1e-9 && std::abs(t.m22()) < 1e-9;
    return t.type() <= QTransform::TxRotate && (straight || quarter);
}

} // namespace

void DrawWithSoftClip(QPainter& canvas, const QRectF& clip, const std::function<void(QPainter&)>& draw) {
    QPaintDevice* device = canvas.device();
    if (!device || !(clip.width() > 0) || !(clip.height() > 0)) return;
    const QTransform t = canvas.combinedTransform();
    const QRectF bounds = t.map(QPolygonF(clip)).boundingRect();
    const int x0 = std::max(0, static_cast<int>(std::floor(bounds.left())));
    const int y0 = std::max(0, static_cast<int>(std::floor(bounds.top())));
    const int x1 = std::min(device->width(), static_cast<int>(std::ceil(bounds.right())));
    const int y1 = std::min(device->height(), static_cast<int>(std::ceil(bounds.bottom())));
    if (x1 <= x0 || y1 <= y0) return;
    QImage layer = MakeSurface(x1 - x0, y1 - y0);
    RequireAllocated(layer);
    // Qt applies the left factor first: map to device pixels, then shift so that device pixel (x0,
    // y0) becomes layer pixel (0, 0).
    const QTransform toLayer = t * QTransform::fromTranslate(-x0, -y0);
    {
        // The inner scope ends this painter before the rows below are written directly.
        QPainter lp(&layer);
        lp.setRenderHints(canvas.renderHints());
        lp.setTransform(toLayer);
        draw(lp);
        if (!StaysAxisAligned(t)) {
            QImage mask = MakeSurface(layer.width(), layer.height());
            RequireAllocated(mask);
            {
                QPainter mp(&mask);
                mp.setRenderHint(QPainter::Antialiasing);
                mp.setTransform(toLayer);
                QPainterPath path;
                path.addRect(clip);
                mp.fillPath(path, Qt::black);
            }
            lp.resetTransform();
            lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            lp.drawImage(0, 0, mask);
        }
    }
    if (StaysAxisAligned(t)) {
        const std::vector<float> cx = Coverage(x0, x1 - x0, bounds.left(), bounds.right());
        const std::vector<float> cy = Coverage(y0, y1 - y0, bounds.top(), bounds.bottom());
        const RowWriter row(layer);
        for (int y = 0; y < layer.height(); ++y) {
            uint32_t* r = row(y);
            const float fy = cy[static_cast<size_t>(y)];
            for (int x = 0; x < layer.width(); ++x) {
                const float f = fy * cx[static_cast<size_t>(x)];
                if (f < 1.0f && r[x] != 0) r[x] = Scale(r[x], f);
            }
        }
    }
    canvas.save();
    // The layer is already in device pixels, so the canvas's transform must not act on it again.
    canvas.resetTransform();
    canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    canvas.drawImage(x0, y0, layer);
    canvas.restore();
}

} // namespace tq
