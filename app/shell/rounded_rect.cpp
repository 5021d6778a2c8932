/*
 * Paints a plate from its fill and stroke, skipping the work when neither would show.
 */
#include "app/shell/rounded_rect.h"

#include <QPainter>

namespace tq {

RoundedRect::RoundedRect(QWidget* parent, const QString& name) : QWidget(parent) {
    if (!name.isEmpty()) setObjectName(name);
}

void RoundedRect::paintEvent(QPaintEvent*) {
    if (fill_.alpha() == 0 && (stroke_.alpha() == 0 || strokeWidth_ <= 0)) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on its path, so the rectangle shrinks by half the stroke: width 4 insets
    // each side by 2 and keeps the outline within the widget.
    const double inset = strokeWidth_ > 0 ? strokeWidth_ / 2 : 0;
    const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    if (strokeWidth_ > 0 && stroke_.alpha() > 0) {
        QPen pen(stroke_, strokeWidth_);
        if (dashed) pen.setDashPattern({4, 3});
        p.setPen(pen);
    } else {
        p.setPen(Qt::NoPen);
    }
    p.setBrush(fill_.alpha() ? QBrush(fill_) : QBrush(Qt::NoBrush));
    p.drawRoundedRect(r, cornerRadius, cornerRadius);
}

} // namespace tq
