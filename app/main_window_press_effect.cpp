// Small looks of the main window's buttons: the pressed look of the big buttons and the
// white bar of the split-view button.
#include "app/main_window.h"

#include "app/canvas/canvas_box.h"

#include <QGraphicsDropShadowEffect>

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
    if (d > 0) s->setOffset(o * (nd / d));
    else s->setOffset(nd * std::cos(M_PI / 4), nd * std::sin(M_PI / 4));
}

} // namespace

void MainWindow::ButtonPressEffect(QWidget* c) {
    if (!c) return;
    FPressedButton = c;
    FPressedButtonOriginalPos = c->pos();
    c->move(c->pos() + QPoint(2, 2));
    if (auto* s = FirstShadow(c)) {
        ShiftShadow(s, -2);
        // Opacity 0.7 of the shadow's own colour; the release gives it back whole.
        const QColor col = s->color();
        s->setProperty("releasedColor", col);
        QColor pressed = col;
        pressed.setAlphaF(col.alphaF() * 0.7);
        s->setColor(pressed);
    }
}

void MainWindow::ButtonReleaseEffect(QWidget* c) {
    // Only undoes a press look the same control received.
    if (!c || FPressedButton != c) return;
    FPressedButton = nullptr;
    c->move(FPressedButtonOriginalPos);
    if (auto* s = FirstShadow(c); s && s->property("releasedColor").isValid()) {
        ShiftShadow(s, +2);
        s->setColor(s->property("releasedColor").value<QColor>());
        s->setProperty("releasedColor", QVariant());
    }
}

void MainWindow::SplitRectanglePaint() {
    if (!SplitRectangle || !SkPaintBox1) return;
    const bool on = SkPaintBox1->View().SplitView();
    if (SplitRectangle->isVisibleTo(SplitRectangle->parentWidget()) != on) SplitRectangle->setVisible(on);
}

} // namespace tq
