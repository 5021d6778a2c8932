/*
 * Builds a small QObject tree holding two running colour animations and one running numeric one,
 * then checks that a single RecolorColorAnimations call on the root stops and recolours the colour
 * ones at both depths and leaves the numeric one running.
 */
#include "core/color_animations.h"

#include <QObject>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace tq {
namespace {

TEST(ColorAnimationsTest, EveryColourAnimationAtAnyDepthIsStoppedAndRecoloured) {
    QObject root;
    auto* child = new QObject(&root);
    auto* grandChild = new QObject(child);
    auto* top = new QVariantAnimation(&root);
    auto* deep = new QVariantAnimation(grandChild);
    auto* number = new QVariantAnimation(child);  // not a colour animation
    for (QVariantAnimation* a : {top, deep}) {
        a->setStartValue(QColor(Qt::black));
        a->setEndValue(QColor(Qt::gray));
        // 100 s, so no animation can end by itself during the test and a Stopped state has to come
        // from the call.
        a->setDuration(100000);
        a->start();
    }
    number->setStartValue(0.0);
    number->setEndValue(1.0);
    number->setDuration(100000);
    number->start();

    EXPECT_EQ(RecolorColorAnimations(&root, QColor(0x11, 0x22, 0x33), QColor(0x44, 0x55, 0x66)), 2);
    for (QVariantAnimation* a : {top, deep}) {
        EXPECT_EQ(a->state(), QAbstractAnimation::Stopped);
        EXPECT_EQ(a->startValue().value<QColor>(), QColor(0x11, 0x22, 0x33));
        EXPECT_EQ(a->endValue().value<QColor>(), QColor(0x44, 0x55, 0x66));
    }
    EXPECT_EQ(number->state(), QAbstractAnimation::Running);
    EXPECT_EQ(number->endValue().toDouble(), 1.0);
}

} // namespace
} // namespace tq
