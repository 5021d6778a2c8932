/*
 * Decides which of two callbacks an Enter or Esc press runs, and paints the rounded plate behind a
 * panel.
 */
#include "app/panels/panel_keys.h"

#include <QColor>
#include <QPainter>
#include <QVariant>
#include <QWidget>

namespace tq {

bool ApplyOrCancelKey(int qtKey, bool cancelHasFocus, const std::function<void()>& apply,
                      const std::function<void()>& cancel) {
    if (qtKey == Qt::Key_Escape) {
        cancel();
        return true;
    }
    // Qt reports the main key as Return and the keypad's as Enter, so both are tested.
    if (qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter) {
        if (cancelHasFocus) cancel();
        else apply();
        return true;
    }
    return false;
}

void PaintPanelPlate(QWidget* panel) {
    QPainter p(panel);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QVariant fill = panel->property("fillColor");
    p.setBrush(fill.isValid() ? fill.value<QColor>() : QColor(0x11, 0x18, 0x27));
    p.drawRoundedRect(panel->rect(), 15, 15);
}

} // namespace tq
