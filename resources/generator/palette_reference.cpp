// The built-in reference picture of the palette transfer: a colourful sunset over a
// lagoon with flowering hills, painted from gradients and soft shapes.
#include "resources/generator/pictures.h"
#include "resources/generator/plane.h"

#include <QPainter>
#include <QPainterPath>
#include <QLinearGradient>
#include <QRadialGradient>

namespace gen {

QImage PaletteReference(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    // The sky and the lagoon meet inside one pixel row, which both cover only in part:
    // the picture starts from a known ground, not from whatever the memory held.
    img.fill(Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Sky: violet at the top through magenta and orange to gold at the horizon.
    QLinearGradient sky(0, 0, 0, h * 0.55);
    sky.setColorAt(0.0, QColor(52, 30, 110));
    sky.setColorAt(0.35, QColor(170, 50, 140));
    sky.setColorAt(0.7, QColor(245, 120, 60));
    sky.setColorAt(1.0, QColor(255, 205, 90));
    p.fillRect(QRectF(0, 0, w, h * 0.55), sky);
    // Sun.
    QRadialGradient sun(w * 0.62, h * 0.5, h * 0.16);
    sun.setColorAt(0, QColor(255, 250, 210));
    sun.setColorAt(0.6, QColor(255, 220, 120));
    sun.setColorAt(1, QColor(255, 200, 90, 0));
    p.fillRect(QRectF(0, 0, w, h * 0.55), sun);
    // Lagoon: turquoise to deep blue, with the sun's reflection.
    QLinearGradient sea(0, h * 0.55, 0, h);
    sea.setColorAt(0, QColor(40, 170, 180));
    sea.setColorAt(1, QColor(15, 50, 120));
    p.fillRect(QRectF(0, h * 0.55, w, h * 0.45), sea);
    Rng rng(SeedOf("PALETTEREF"));
    for (int i = 0; i < 40; ++i) {
        const float y = h * (0.56f + 0.3f * rng.Uniform());
        const float len = w * (0.02f + 0.06f * rng.Uniform());
        p.fillRect(QRectF(w * 0.62 - len / 2 + rng.Range(-20, 20), y, len, 2), QColor(255, 200, 110, 150));
    }
    // Hills on the left in green and olive, with flowers.
    for (int layer = 0; layer < 2; ++layer) {
        QPainterPath hill;
        hill.moveTo(0, h);
        hill.lineTo(0, h * (0.45 + 0.12 * layer));
        hill.cubicTo(w * 0.15, h * (0.38 + 0.1 * layer), w * 0.3, h * (0.6 + 0.05 * layer), w * (0.45 - 0.1 * layer), h);
        hill.closeSubpath();
        p.fillPath(hill, layer == 0 ? QColor(60, 120, 50) : QColor(110, 160, 40));
    }
    const QColor flowers[] = {QColor(230, 40, 60), QColor(250, 210, 30), QColor(240, 120, 190),
                              QColor(250, 250, 245), QColor(120, 60, 200)};
    for (int i = 0; i < 90; ++i) {
        const float fx = w * 0.3f * rng.Uniform();
        const float fy = h * (0.75f + 0.24f * rng.Uniform());
        const float r = 2.0f + 5.0f * rng.Uniform();
        p.setPen(Qt::NoPen);
        p.setBrush(flowers[rng.Below(5)]);
        p.drawEllipse(QPointF(fx, fy), r, r);
    }
    // A red-and-white boat on the lagoon.
    QPainterPath hull;
    hull.moveTo(w * 0.72, h * 0.78);
    hull.lineTo(w * 0.86, h * 0.78);
    hull.lineTo(w * 0.83, h * 0.83);
    hull.lineTo(w * 0.75, h * 0.83);
    hull.closeSubpath();
    p.fillPath(hull, QColor(200, 30, 35));
    QPainterPath sail;
    sail.moveTo(w * 0.79, h * 0.77);
    sail.lineTo(w * 0.79, h * 0.62);
    sail.lineTo(w * 0.85, h * 0.77);
    sail.closeSubpath();
    p.fillPath(sail, QColor(245, 240, 230));
    p.end();
    return img;
}

} // namespace gen
