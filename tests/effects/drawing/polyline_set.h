#pragma once
// A set of polylines with a pen width and a colour each, as the band-painting tests
// draw them: round caps and joins, the reach of a stroke being its points widened by
// its width. Each test fills it with its own spread of shapes.
#include <QColor>
#include <QPainter>
#include <QPen>
#include <QPointF>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tq::testing {

// A round-capped, round-joined pen of `width` in `color`.
inline void SetRoundPen(QPainter& p, const QColor& color, float width) {
    QPen pen(color);
    pen.setWidthF(width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
}

struct PolylineSet {
    std::vector<std::vector<QPointF>> lines;
    std::vector<float> widths;
    std::vector<QColor> colors;

    void SetPen(QPainter& p, size_t i) const { SetRoundPen(p, colors[i], widths[i]); }
    void Paint(QPainter& p, uint32_t i) const {
        SetPen(p, i);
        p.drawPolyline(lines[i].data(), static_cast<int>(lines[i].size()));
    }
    // The stroke's reach across columns (x) or rows (y).
    void Reach(size_t i, bool columns, float& lo, float& hi) const {
        lo = hi = static_cast<float>(columns ? lines[i][0].x() : lines[i][0].y());
        for (const QPointF& q : lines[i]) {
            const float v = static_cast<float>(columns ? q.x() : q.y());
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        lo -= widths[i];
        hi += widths[i];
    }
    void Extent(size_t i, float& top, float& bottom) const { Reach(i, false, top, bottom); }
};

} // namespace tq::testing
