/*
 * Runs the pop by rewriting the label's own style sheet at each animation step, with the animation
 * child as the one thing kept between calls.
 */
#include "app/shell/toast_pop.h"

#include <QLabel>
#include <QVariantAnimation>

#include <cmath>

namespace tq {

QVariantAnimation* StartToastPop(QLabel* label, const QColor& colour, double fromScale, int ms) {
    for (auto* old : label->findChildren<QVariantAnimation*>(QStringLiteral("ToastScale"), Qt::FindDirectChildrenOnly)) {
        // Stopped before the new pop starts, or both would keep writing font sizes to the same
        // label.
        old->stop();
        old->deleteLater();
    }
    const double basePx = label->font().pixelSize() > 0 ? label->font().pixelSize() : label->font().pointSizeF();
    auto* pop = new QVariantAnimation(label);
    pop->setObjectName(QStringLiteral("ToastScale"));
    pop->setStartValue(fromScale);
    pop->setEndValue(1.0);
    pop->setDuration(ms);
    // The curve overshoots, so the scale dips below 1.0 before it settles there.
    pop->setEasingCurve(QEasingCurve::OutElastic);
    const QString name = colour.name();
    auto apply = [label, basePx, name](double scale) {
        // The label is left-aligned, so the text grows and shrinks from its left edge.
        const int px = std::max(1, int(std::lround(basePx * scale)));
        label->setStyleSheet(
            QStringLiteral("QLabel { color: %1; font-weight: bold; font-size: %2px; }").arg(name).arg(px));
    };
    QObject::connect(pop, &QVariantAnimation::valueChanged, label, [apply](const QVariant& v) { apply(v.toDouble()); });
    // Gives the start size at once: a 20 px font at 1.5 shows 30 px.
    apply(fromScale);
    pop->start(QAbstractAnimation::DeleteWhenStopped);
    return pop;
}

} // namespace tq
