/*
 * Draws a colour field with an alpha strip and places it in a small card that can be dragged by
 * its free area. ColorPanel holds the colour; a press or drag in it goes through Pick, which
 * stores the new value before emitting Changed, and the window passes that on as a packed ARGB
 * number. Setting a colour from code repaints without a signal, so it does not echo back to the
 * caller. The close cross just emits CloseClicked and leaves hiding to the listener.
 */
#include "app/effects/contour_color_window.h"

#include "app/shell/theme.h"
#include "core/translation.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace tq {

ColorPanel::ColorPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ContourColorPanel"));
    setCursor(Qt::CrossCursor);
}

// A gap of 6 px parts the two areas: in a panel 153 px high the field covers y 0 to 134 and the
// strip 141 to 152.
QRect ColorPanel::HueArea() const { return QRect(0, 0, width(), height() - 18); }
QRect ColorPanel::AlphaArea() const { return QRect(0, height() - 12, width(), 12); }

void ColorPanel::SetColor(const QColor& c) {
    color_ = c;
    update();
}

void ColorPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect hue = HueArea();
    QLinearGradient across(hue.topLeft(), hue.topRight());
    // Seven stops of 60 degrees; the modulo turns the last, 360, back into 0, so the field starts
    // and ends in red.
    for (int i = 0; i <= 6; ++i) across.setColorAt(i / 6.0, QColor::fromHsv((i * 60) % 360, 255, 255));
    p.fillRect(hue, across);
    // White fades in from top to bottom, which shows saturation falling from full to none.
    QLinearGradient down(hue.topLeft(), hue.bottomLeft());
    down.setColorAt(0, QColor(255, 255, 255, 0));
    down.setColorAt(1, QColor(255, 255, 255, 255));
    p.fillRect(hue, down);
    const QRect alpha = AlphaArea();
    QLinearGradient a(alpha.topLeft(), alpha.topRight());
    QColor opaque = color_;
    opaque.setAlpha(255);
    QColor clear = color_;
    clear.setAlpha(0);
    a.setColorAt(0, clear);
    a.setColorAt(1, opaque);
    p.fillRect(alpha, Qt::darkGray);
    p.fillRect(alpha, a);
    // Markers.
    p.setPen(QPen(Qt::white, 1.5));
    // Greys have no hue and report a negative one; their marker goes to the left edge.
    const int hx = int(color_.hsvHueF() < 0 ? 0 : color_.hsvHueF() * (hue.width() - 1));
    const int hy = int((1.0 - color_.hsvSaturationF()) * (hue.height() - 1));
    p.drawEllipse(QPoint(hx, hy), 4, 4);
    const int ax = int(color_.alphaF() * (alpha.width() - 1));
    p.drawRect(ax - 2, alpha.top(), 4, alpha.height() - 1);
}

void ColorPanel::mousePressEvent(QMouseEvent* e) {
    // The area is chosen at the press and kept for the whole drag, so sliding out of the strip
    // does not start changing the hue. The gap counts as the strip.
    pickingAlpha_ = e->position().toPoint().y() >= HueArea().bottom();
    Pick(e->position().toPoint());
}

void ColorPanel::mouseMoveEvent(QMouseEvent* e) {
    if (e->buttons() & Qt::LeftButton) Pick(e->position().toPoint());
}

// Positions outside the area are clamped to its edge, and max(1, ...) avoids dividing by zero in a
// tiny panel. With the field at 153 by 135, the point (76, 67) gives hue 0.5 and saturation 0.5, a
// pale cyan.
void ColorPanel::Pick(QPoint at) {
    QColor c = color_;
    if (pickingAlpha_) {
        const QRect a = AlphaArea();
        c.setAlphaF(std::clamp(double(at.x()) / std::max(1, a.width() - 1), 0.0, 1.0));
    } else {
        const QRect h = HueArea();
        const double hue = std::clamp(double(at.x()) / std::max(1, h.width() - 1), 0.0, 1.0);
        const double sat = 1.0 - std::clamp(double(at.y()) / std::max(1, h.height() - 1), 0.0, 1.0);
        const int alpha = c.alpha();
        // Brightness is fixed at full, so a dark colour set from code turns bright at the first
        // pick in the field. The hue stays just short of a full turn, and alpha is carried over
        // because fromHsvF would make the colour opaque.
        c = QColor::fromHsvF(std::min(hue, 0.9999), sat, 1.0);
        c.setAlpha(alpha);
    }
    if (c == color_) return;
    color_ = c;
    update();
    emit Changed(color_);
}

ContourColorWindow::ContourColorWindow(QWidget* parent) : RoundedRect(parent, QStringLiteral("ContourColorWindow")) {
    setFixedSize(170, 200);
    cornerRadius = 15;
    SetFillColor(ToQColor(0xFF2D3B51));
    setCursor(Qt::SizeAllCursor);
    auto* strip = new RoundedRect(this, QStringLiteral("ContourTitleStrip"));
    strip->setGeometry(0, 0, 170, 40);
    strip->cornerRadius = 15;
    strip->SetFillColor(QColor(255, 255, 255, 20));
    // Presses on the strip go to the window, so the title area drags it.
    strip->setAttribute(Qt::WA_TransparentForMouseEvents);
    panel_ = new ColorPanel(this);
    panel_->setGeometry(12, 40, 153, 161 - 8);
    connect(panel_, &ColorPanel::Changed, this, [this] { emit ColorChanged(ReadColor()); });
    close_ = new RoundedRect(this, QStringLiteral("FContourCloseRect"));
    // Uses the fixed width set above: 170 - 26 - 8 puts the cross at x = 136.
    close_->setGeometry(width() - 26 - 8, 8, 26, 26);
    close_->cornerRadius = 6;
    close_->setCursor(Qt::PointingHandCursor);
    close_->installEventFilter(this);
    auto* cross = new QLabel(QStringLiteral("\u00D7"), close_);
    cross->setObjectName(QStringLiteral("FContourCloseSvg"));
    cross->setAlignment(Qt::AlignCenter);
    cross->setGeometry(0, 0, 26, 26);
    cross->setAttribute(Qt::WA_TransparentForMouseEvents);
    cross->setStyleSheet(QStringLiteral("QLabel { font-size: 18px; color: #FFFFFF; }"));
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, 4);
    shadow->setBlurRadius(12);
    shadow->setColor(QColor(0, 0, 0, 128));
    setGraphicsEffect(shadow);
}

void ContourColorWindow::SetColor(uint32_t argb) { panel_->SetColor(ToQColor(argb)); }

// Packed as 0xAARRGGBB, so half transparent red reads as 0x80FF0000.
uint32_t ContourColorWindow::ReadColor() const { return panel_->Color().rgba(); }

void ContourColorWindow::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    dragging_ = true;
    // Global positions are needed because the window moves under the pointer, which would shift
    // local ones. Each move adds the step since last_, then renews it.
    last_ = e->globalPosition().toPoint();
    raise();
    // The shadow is switched off for the drag; mouseReleaseEvent turns it back on.
    if (auto* effect = graphicsEffect()) effect->setEnabled(false);
    setWindowOpacity(0.75);
}

void ContourColorWindow::mouseMoveEvent(QMouseEvent* e) {
    if (!dragging_) return;
    const QPoint now = e->globalPosition().toPoint();
    move(pos() + (now - last_));
    last_ = now;
}

void ContourColorWindow::mouseReleaseEvent(QMouseEvent*) {
    dragging_ = false;
    setWindowOpacity(1.0);
    if (auto* effect = graphicsEffect()) effect->setEnabled(isVisible());
}

bool ContourColorWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == close_) {
        if (event->type() == QEvent::Enter) close_->SetFillColor(ToQColor(0xFFFF0000));
        else if (event->type() == QEvent::Leave) close_->SetFillColor(Qt::transparent);
        else if (event->type() == QEvent::MouseButtonRelease) {
            emit CloseClicked();
            // True ends the release here, so neither the cross nor the window handles it after the
            // signal.
            return true;
        }
    }
    return RoundedRect::eventFilter(watched, event);
}

} // namespace tq
