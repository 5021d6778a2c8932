/*
 * Draws the round tip with QPainter into a small square surface; the brush form turns softness
 * into a solid share before calling the general one.
 */
#include "brushes/brush_stamp.h"

#include "gfx/image.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace tq {

QImage MakeRoundDab(float size, float solidTo, bool hard) {
    // Two extra pixels leave room for the smoothed rim: size 10 gives a side of 12, with the disc
    // of radius 5 centred at 6.
    const int d = std::max(2, int(std::nearbyint(size)) + 2);
    Surface dab = MakeSurface(d, d);
    if (dab.isNull() || size <= 0) return dab;
    QPainter p(&dab);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(d / 2.0, d / 2.0);
    p.setPen(Qt::NoPen);
    if (hard) {
        p.setBrush(Qt::white);
    } else {
        QRadialGradient g(centre, size / 2.0);
        g.setColorAt(0, Qt::white);
        // Softness 0.3 arrives as 0.7, so alpha stays full to 70 % of the radius and falls to 0 at
        // the rim.
        g.setColorAt(std::clamp(double(solidTo), 0.0, 1.0), Qt::white);
        g.setColorAt(1, QColor(255, 255, 255, 0));
        g.setSpread(QGradient::PadSpread);
        p.setBrush(g);
    }
    p.drawEllipse(centre, size / 2.0, size / 2.0);
    p.end();
    return dab;
}

QImage MakeBrushStamp(float size, float softness, bool eraser) {
    return MakeRoundDab(size, std::max(0.0f, 1.0f - softness), eraser || softness <= 0.01f);
}

} // namespace tq
