#pragma once
// The felt-tip pen's marker strokes as one painter over the whole surface paints them,
// in order: the plain loop the banded painting must equal, pixel for pixel.
#include "effects/drawing/felt_tip_effect.h"
#include "gfx/image.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPointF>

#include <cmath>
#include <vector>

namespace tq::testing {

inline void PaintMarkersWithOnePainter(QPainter& p, const std::vector<FeltMarkerStroke>& strokes) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setCompositionMode(QPainter::CompositionMode_Multiply);
    p.setPen(Qt::NoPen);
    for (const FeltMarkerStroke& s : strokes) {
        const double c = std::cos(s.a), sn = std::sin(s.a), hw = s.w / 2.0;
        auto corner = [&](double u, double v) { return QPointF(s.x + u * c - v * sn, s.y + u * sn + v * c); };
        const QPointF quad[4] = {corner(-s.back, -hw), corner(s.forward, -hw), corner(s.forward, hw),
                                 corner(-s.back, hw)};
        p.setBrush(QColor(PixR(s.color), PixG(s.color), PixB(s.color), PixA(s.color)));
        p.drawConvexPolygon(quad, 4);
    }
}

// How many pixels of two pictures of one size differ.
inline int DifferingPixels(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += ConstRow(a, y)[x] != ConstRow(b, y)[x];
    return n;
}

} // namespace tq::testing
