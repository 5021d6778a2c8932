/*
 * Lets the user pick a colour by mouse and keeps it as hue, saturation and brightness beside the
 * finished colour. SetColor derives the three values from a colour; Pick goes the other way,
 * building the colour from them and emitting Changed. Painting reads only the three values, and
 * both it and Pick take their layout from SquareArea and HueArea.
 */
#include "app/shell/hsb_color_panel.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace tq {

HsbColorPanel::HsbColorPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FColorPanel"));
    setCursor(Qt::CrossCursor);
}

// The lowest 20 pixels are a gap of 6 and the strip of 14: at height 200 the square covers rows 0
// to 179 and the strip 186 to 199.
QRect HsbColorPanel::SquareArea() const { return QRect(0, 0, width(), height() - 20); }
QRect HsbColorPanel::HueArea() const { return QRect(0, height() - 14, width(), 14); }

void HsbColorPanel::SetColor(const QColor& c) {
    QColor opaque = c.toRgb();
    opaque.setAlpha(255);
    color_ = opaque;
    // Qt reports a hue of -1 for greys, black and white.
    const double h = opaque.hsvHueF();
    if (h >= 0) hue_ = h;  // achromatic colours keep the hue shown
    sat_ = opaque.hsvSaturationF();
    val_ = opaque.valueF();
    update();
}

void HsbColorPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect sq = SquareArea();
    // White to the pure hue across, then transparent to black down, together give the saturation
    // and brightness of each point.
    QLinearGradient across(sq.topLeft(), sq.topRight());
    across.setColorAt(0, Qt::white);
    across.setColorAt(1, QColor::fromHsvF(hue_, 1, 1));
    p.fillRect(sq, across);
    QLinearGradient down(sq.topLeft(), sq.bottomLeft());
    down.setColorAt(0, QColor(0, 0, 0, 0));
    down.setColorAt(1, QColor(0, 0, 0, 255));
    p.fillRect(sq, down);
    const QRect hue = HueArea();
    QLinearGradient strip(hue.topLeft(), hue.topRight());
    // Seven stops, 60 degrees apart; the last wraps from 360 to 0, so the strip ends in red as it
    // began.
    for (int i = 0; i <= 6; ++i) strip.setColorAt(i / 6.0, QColor::fromHsv((i * 60) % 360, 255, 255));
    p.fillRect(hue, strip);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF mark(sq.left() + sat_ * (sq.width() - 1), sq.top() + (1 - val_) * (sq.height() - 1));
    p.setPen(QPen(val_ > 0.5 ? Qt::black : Qt::white, 1.5));
    p.drawEllipse(mark, 5, 5);
    const double hx = hue.left() + hue_ * (hue.width() - 1);
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(QPointF(hx, hue.top()), QPointF(hx, hue.bottom()));
}

void HsbColorPanel::mousePressEvent(QMouseEvent* e) {
    // Decided at the press and kept for the whole drag, so a drag that leaves the square still
    // changes saturation and brightness. The gap counts as hue.
    pickingHue_ = e->position().toPoint().y() > SquareArea().bottom();
    Pick(e->position().toPoint());
}

void HsbColorPanel::mouseMoveEvent(QMouseEvent* e) {
    if (e->buttons() & Qt::LeftButton) Pick(e->position().toPoint());
}

void HsbColorPanel::Pick(QPoint at) {
    if (pickingHue_) {
        const QRect h = HueArea();
        // Held just below a full turn; max(1, ...) avoids dividing by zero in a very narrow panel.
        hue_ = std::clamp(double(at.x() - h.left()) / std::max(1, h.width() - 1), 0.0, 0.9999);
    } else {
        const QRect sq = SquareArea();
        sat_ = std::clamp(double(at.x() - sq.left()) / std::max(1, sq.width() - 1), 0.0, 1.0);
        // Brightness falls downwards: in a square 180 high, row 0 gives 1 and row 179 gives 0.
        val_ = 1.0 - std::clamp(double(at.y() - sq.top()) / std::max(1, sq.height() - 1), 0.0, 1.0);
    }
    color_ = QColor::fromHsvF(hue_, sat_, val_);
    update();
    emit Changed(color_);
}

} // namespace tq
