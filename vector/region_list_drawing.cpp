#include "vector/region_list_drawing.h"

#include "vector/region_path.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace tq {

namespace {

QColor Argb(uint32_t c) { return QColor::fromRgba(c); }

QPainterPath StraightRegionPath(const VectorRegion& region) {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    for (const VectorLoop& loop : region.Loops) {
        path.moveTo(loop.Start.X, loop.Start.Y);
        for (const VectorSegment& s : loop.Segments) path.lineTo(s.P.X, s.P.Y);
        path.closeSubpath();
    }
    return path;
}

} // namespace

void RenderVectorRegions(const RegionList& regions, QImage& surface, float stroke) {
    if (surface.isNull()) return;
    surface.fill(0xFFFFFFFFu);
    QPainter p(&surface);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    for (const VectorRegion& r : regions) {
        if (r.Loops.empty()) continue;
        const QPainterPath path = StraightRegionPath(r);
        if (r.Color2 == 0) {
            p.fillPath(path, Argb(r.Color));
        } else {
            QLinearGradient g(QPointF(r.GradFrom.X, r.GradFrom.Y), QPointF(r.GradTo.X, r.GradTo.Y));
            g.setSpread(QGradient::PadSpread);
            g.setColorAt(0, Argb(r.Color));
            g.setColorAt(1, Argb(r.Color2));
            p.fillPath(path, QBrush(g));
        }
        if (stroke > 0) p.strokePath(path, VectorStrokePen(r.Color, stroke));
    }
}

} // namespace tq
