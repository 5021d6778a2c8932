/*
 * Gives a button its pressed appearance by watching its mouse events through an event filter. A
 * left press stores the position, moves the widget and alters the first shadow found; the left
 * release moves the widget back and shifts the shadow out again. Every event is passed on, so the
 * button's own click handling still runs. Between the two steps the shadow's colour is kept in a
 * dynamic property on the effect itself.
 */
#include "app/shell/press_look.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QWidget>

#include <cmath>

namespace tq {

namespace {

// The first shadow among the control's own effect and its children's.
QGraphicsDropShadowEffect* FirstShadow(QWidget* c) {
    if (auto* s = qobject_cast<QGraphicsDropShadowEffect*>(c->graphicsEffect())) return s;
    for (QWidget* child : c->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (auto* s = qobject_cast<QGraphicsDropShadowEffect*>(child->graphicsEffect())) return s;
    return nullptr;
}

// Moves the shadow `delta` units further along its direction.
void ShiftShadow(QGraphicsDropShadowEffect* s, double delta) {
    const QPointF o = s->offset();
    const double d = std::hypot(o.x(), o.y());
    const double nd = std::max(0.0, d + delta);
    // Scaling by nd / d keeps the direction: offset (0, 4) with delta -2 gives d = 4, nd = 2 and a
    // new offset of (0, 2). A zero offset has no direction, so the other branch uses the 45 degree
    // diagonal.
    if (d > 0) s->setOffset(o * (nd / d));
    else s->setOffset(nd * std::cos(M_PI / 4), nd * std::sin(M_PI / 4));
}

class PressLook : public QObject {
public:
    explicit PressLook(QWidget* button) : QObject(button), button_(button) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type t = event->type();
        if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonRelease) return false;
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
        if (t == QEvent::MouseButtonPress) Press();
        else Release();
        return false;
    }

private:
    void Press() {
        pressed_ = true;
        originalPos_ = button_->pos();
        button_->move(button_->pos() + QPoint(2, 2));
        if (auto* s = FirstShadow(button_)) {
            ShiftShadow(s, -2);
            // Opacity 0.7 of the shadow's own colour; the release gives it back whole.
            const QColor col = s->color();
            s->setProperty("releasedColor", col);
            QColor pressed = col;
            pressed.setAlphaF(col.alphaF() * 0.7);
            s->setColor(pressed);
        }
    }
    // Only undoes a press look this button received.
    void Release() {
        if (!pressed_) return;
        pressed_ = false;
        button_->move(originalPos_);
        if (auto* s = FirstShadow(button_); s && s->property("releasedColor").isValid()) {
            ShiftShadow(s, +2);
            s->setColor(s->property("releasedColor").value<QColor>());
            // An invalid QVariant removes the dynamic property, so its presence marks a shadow
            // that is dimmed at the moment.
            s->setProperty("releasedColor", QVariant());
        }
    }

    QWidget* button_;
    bool pressed_ = false;
    QPoint originalPos_;
};

} // namespace

void UsePressLook(QWidget* button) {
    if (!button) return;
    button->setProperty("pressLook", true);
    // The button is the filter's parent, so the filter is deleted with it.
    button->installEventFilter(new PressLook(button));
}

} // namespace tq
