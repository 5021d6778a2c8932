/*
 * Walks an object tree recursively and gives its colour animations new end points, stopping each
 * one first.
 */
#include "core/color_animations.h"

#include <QVariantAnimation>

namespace tq {

namespace {

bool IsColorAnimation(const QVariantAnimation* a) {
    // One colour end is enough, so an animation with only its end value set is found too.
    return a->startValue().metaType().id() == QMetaType::QColor ||
           a->endValue().metaType().id() == QMetaType::QColor;
}

} // namespace

int RecolorColorAnimations(QObject* root, const QColor& start, const QColor& stop) {
    if (!root) return 0;
    int found = 0;
    for (QObject* child : root->children()) {
        if (auto* a = qobject_cast<QVariantAnimation*>(child); a && IsColorAnimation(a)) {
            a->stop();
            a->setStartValue(start);
            a->setEndValue(stop);
            ++found;
        }
        found += RecolorColorAnimations(child, start, stop);
    }
    return found;
}

} // namespace tq
