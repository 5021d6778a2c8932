/*
 * Turns the painted part of a mask into the rectangle an effect has to process, in base and in
 * source coordinates. The mask scan yields bounds with exclusive right and bottom edges. The crop
 * step clips them to the area the source covers, adds a margin, widens small crops and rounds
 * outward to whole pixels.
 */
#include "brushes/brush_crop.h"

#include <algorithm>
#include <cmath>

namespace tq {

// Integer division drops the fraction: a base 100 wide with a source 103 wide gives -3 / 2 = -1.
QPoint SourceOffsetIn(QSize base, QSize source) {
    return {(base.width() - source.width()) / 2, (base.height() - source.height()) / 2};
}

QRect CoveredArea(QSize base, QSize source) {
    const QPoint off = SourceOffsetIn(base, source);
    return QRect(off, source).intersected(QRect(QPoint(0, 0), base));
}

QRectF MaskBoundsOf(const SharedPicture& mask) {
    // Other formats are refused because the rows below are read as 32-bit pixels.
    if (!mask || mask->isNull() || mask->format() != kPixelFormat) return {};
    const int w = mask->width(), h = mask->height();
    // The extremes start inverted, so the first painted pixel sets all four and maxX stays -1 if
    // there is none.
    int minX = w, minY = h, maxX = -1, maxY = -1;
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(mask->constScanLine(y));
        for (int x = 0; x < w; ++x) {
            if (PixA(row[x]) == 0) continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    if (maxX < 0) return {};
    return QRectF(QPointF(minX, minY), QPointF(maxX + 1, maxY + 1));
}

namespace {

// Single-precision edges (left, top, right, bottom), as the crop is computed.
struct EdgesF {
    float l, t, r, b;
};

EdgesF Intersect(EdgesF a, EdgesF b) {
    return {std::max(a.l, b.l), std::max(a.t, b.t), std::min(a.r, b.r), std::min(a.b, b.b)};
}

} // namespace

bool BrushCropRect(QSize base, QSize source, const QRectF& maskBounds, BrushCrop& crop) {
    const QPoint off = SourceOffsetIn(base, source);
    const QRect area = CoveredArea(base, source);
    if (area.isEmpty()) return false;
    // Built from left plus width because QRect::right() is one less than the exclusive edge needed
    // here.
    const EdgesF a{float(area.left()), float(area.top()), float(area.left() + area.width()),
                   float(area.top() + area.height())};
    EdgesF r = Intersect({float(maskBounds.left()), float(maskBounds.top()), float(maskBounds.right()),
                          float(maskBounds.bottom())},
                         a);
    if (r.l >= r.r || r.t >= r.b) return false;
    const float mx = 0.01f * float(source.width()) + 4.0f;
    const float my = 0.01f * float(source.height()) + 4.0f;
    r = Intersect({r.l - mx, r.t - my, r.r + mx, r.b + my}, a);
    if (r.r - r.l < 128.0f) {
        const float g = (128.0f - (r.r - r.l)) / 2.0f;
        r.l -= g;
        r.r += g;
        // Slides the widened crop back inside the area. In an area 0 to 1000, a crop 0 to 60
        // widens by 34 to -34..94, then shifts by 34 to 0..128.
        const float shift = std::max(0.0f, a.l - r.l) - std::max(0.0f, r.r - a.r);
        r.l += shift;
        r.r += shift;
    }
    if (r.b - r.t < 128.0f) {
        const float g = (128.0f - (r.b - r.t)) / 2.0f;
        r.t -= g;
        r.b += g;
        const float shift = std::max(0.0f, a.t - r.t) - std::max(0.0f, r.b - a.b);
        r.t += shift;
        r.b += shift;
    }
    // Still needed when the area itself is narrower than 128 and no shift can make the crop fit.
    r = Intersect(r, a);
    const int left = int(std::floor(r.l)), top = int(std::floor(r.t));
    const int width = int(std::ceil(r.r)) - left, height = int(std::ceil(r.b)) - top;
    if (width <= 0 || height <= 0) return false;
    crop.baseCrop = QRect(left, top, width, height);
    crop.sourceCrop = QRect(left - off.x(), top - off.y(), width, height);
    return true;
}

} // namespace tq
