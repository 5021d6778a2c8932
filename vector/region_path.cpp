#include "vector/region_path.h"

#include "gfx/image.h"
#include "vector/patch_mask.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <new>

// Qt's own conversion of a path into the form its paint engines draw; it is made on
// first use and kept inside the path's shared data. Made here once, so that threads
// drawing copies of one path only read it.
class QVectorPath;
const QVectorPath& qtVectorPathForPath(const QPainterPath& path);

namespace tq {

QPainterPath VectorRegionPath(const VectorRegion& region) {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    for (const VectorLoop& loop : region.Loops) {
        path.moveTo(loop.Start.X, loop.Start.Y);
        for (const VectorSegment& s : loop.Segments) {
            if (s.IsCurve) path.cubicTo(s.C1.X, s.C1.Y, s.C2.X, s.C2.Y, s.P.X, s.P.Y);
            else path.lineTo(s.P.X, s.P.Y);
        }
        path.closeSubpath();
    }
    // Fill the lazily computed parts now (bounds, control bounds, drawing form).
    (void)path.boundingRect();
    (void)path.controlPointRect();
    if (!path.isEmpty()) (void)qtVectorPathForPath(path);
    return path;
}

QPen VectorStrokePen(uint32_t argb, float width) {
    QPen pen(QColor::fromRgba(argb));
    pen.setWidthF(width);
    pen.setCapStyle(Qt::FlatCap);
    // Qt's plain miter join clips long miters instead of bevelling them; the SVG one
    // bevels a corner whose miter would be more than 4 widths long.
    pen.setJoinStyle(Qt::SvgMiterJoin);
    pen.setMiterLimit(4.0);
    return pen;
}

void ExtendBounds(BoundsAccumulator& b, VecPoint p) {
    if (!b.set) {
        b.MinX = b.MaxX = p.X;
        b.MinY = b.MaxY = p.Y;
        b.set = true;
        return;
    }
    b.MinX = std::min(b.MinX, p.X);
    b.MaxX = std::max(b.MaxX, p.X);
    b.MinY = std::min(b.MinY, p.Y);
    b.MaxY = std::max(b.MaxY, p.Y);
}

bool RegionFullyCovered(const std::vector<uint8_t>& mask, int W, int H, const VectorRegion& region, int ox, int oy,
                        float strokeWidth) {
    BoundsAccumulator b;
    for (const VectorLoop& loop : region.Loops) {
        ExtendBounds(b, loop.Start);
        for (const VectorSegment& s : loop.Segments) {
            ExtendBounds(b, s.P);
            if (s.IsCurve) {
                ExtendBounds(b, s.C1);
                ExtendBounds(b, s.C2);
            }
        }
    }
    if (!b.set) return true;
    const double u = strokeWidth * 0.5 + 1.0;
    const double left = std::floor(b.MinX - u), top = std::floor(b.MinY - u);
    const double rwd = std::ceil(b.MaxX + u) - left, rhd = std::ceil(b.MaxY + u) - top;
    if (rwd < 1 || rhd < 1) return true;
    const double x0d = left + ox, y0d = top + oy;
    if (x0d < 0 || y0d < 0 || x0d + rwd > W || y0d + rhd > H) return false;
    const int x0 = static_cast<int>(x0d), y0 = static_cast<int>(y0d);
    const int rw = static_cast<int>(rwd), rh = static_cast<int>(rhd);
    if (CoverRectFull(mask, W, H, x0, y0, rw, rh)) return true;
    try {
        Surface s = MakeSurface(rw, rh);
        if (s.isNull()) return false;
        {
            QPainter p(&s);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.translate(ox - x0, oy - y0);
            const QPainterPath path = VectorRegionPath(region);
            p.fillPath(path, QColor(255, 255, 255));
            p.strokePath(path, VectorStrokePen(0xFFFFFFFFu, strokeWidth));
        }
        for (int row = 0; row < rh; ++row) {
            const uint32_t* px = ConstRow(s, row);
            const uint8_t* m = mask.data() + static_cast<size_t>(y0 + row) * static_cast<size_t>(W) + x0;
            for (int col = 0; col < rw; ++col)
                if (PixA(px[col]) != 0 && m[col] != 255) return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace tq
