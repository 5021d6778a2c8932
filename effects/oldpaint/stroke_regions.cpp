/*
 * Turns four-cornered strokes into coloured regions with an area, and paints a list of them over
 * white in list order, later ones on top.
 */
#include "effects/oldpaint/stroke_regions.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>

namespace tq {

StrokeRegion MakeStrokeRegion(const std::array<QPointF, 4>& corners, uint32_t colour24) {
    StrokeRegion r;
    r.colour = 0xFF000000u | (colour24 & 0xFFFFFFu);
    r.corners = corners;
    // The cross product of the two sides at corner 0; corner 2 is not read, so the area is exact
    // for parallelograms. Sides (10, 0) and (0, 4) give 40.
    const double ax = corners[1].x() - corners[0].x(), ay = corners[1].y() - corners[0].y();
    const double bx = corners[3].x() - corners[0].x(), by = corners[3].y() - corners[0].y();
    r.area = std::llrint(std::abs(ax * by - ay * bx));
    return r;
}

void DrawStrokeRegions(const std::vector<StrokeRegion>& regions, QImage& dest) {
    if (dest.isNull()) return;
    dest.fill(QColor(255, 255, 255, 255));
    QPainter painter(&dest);
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const StrokeRegion& r : regions) {
        QPainterPath path(r.corners[0]);
        for (int k = 1; k < 4; ++k) path.lineTo(r.corners[k]);
        path.closeSubpath();
        const QColor colour = QColor::fromRgba(r.colour);
        painter.fillPath(path, colour);
        painter.strokePath(path, QPen(colour, 1.0));
    }
}

} // namespace tq
