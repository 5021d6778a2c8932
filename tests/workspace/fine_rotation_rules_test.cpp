// The fine-rotation tool's angle rules: box and track, the track's pointer modes and
// the canvas dial.
#include "workspace/fine_rotation_rules.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

TEST(FineRotationRules, TheBoxWinsWhileItAgreesWithTheTrackInTenths) {
    EXPECT_DOUBLE_EQ(CurrentFineRotAngle(2.34, 23), 2.34);
    EXPECT_DOUBLE_EQ(CurrentFineRotAngle(2.34, 25), 2.5);
    EXPECT_DOUBLE_EQ(CurrentFineRotAngle(-0.05, 0), -0.05);  // -0.5 rounds to even: 0
    EXPECT_DOUBLE_EQ(CurrentFineRotAngle(0.15, 1), 0.1);     // 1.5 rounds to 2
}

TEST(FineRotationRules, TheTrackFollowsThePointerAbsolutelyFinelyOrByClicks) {
    // A 332-wide hit area with a 24-wide thumb: 308 usable units for 3600 tenths.
    EXPECT_EQ(FineRotTrackValueAt(12, 332, 24), -1800);
    EXPECT_EQ(FineRotTrackValueAt(166, 332, 24), 0);
    EXPECT_EQ(FineRotTrackValueAt(320, 332, 24), 1800);
    EXPECT_EQ(FineRotTrackValueAt(-50, 332, 24), -1800);
    EXPECT_EQ(FineRotTrackValueAt(89, 332, 24), -900);  // (89 - 12) / 308 = 1/4
    // Fine mode: one tenth per unit of travel, clamped.
    EXPECT_EQ(FineRotTrackValueFine(100, 500, 537), 137);
    EXPECT_EQ(FineRotTrackValueFine(1790, 500, 537), 1800);
    // A click steps one tenth toward itself: the thumb of 0 is centred at 166.
    EXPECT_EQ(StepFineRotateTrack(0, 165, 332, 24), -1);
    EXPECT_EQ(StepFineRotateTrack(0, 166, 332, 24), 1);
    EXPECT_EQ(StepFineRotateTrack(1800, 330, 332, 24), 1800);
}

TEST(FineRotationRules, TheDialTurnsWithThePointersDirection) {
    const auto dial = FineRotDialGeometry(QRectF(100, 50, 400, 300), QSizeF(800, 600), 1.0);
    ASSERT_TRUE(dial);
    EXPECT_EQ(dial->centre, QPointF(300, 200));
    EXPECT_DOUBLE_EQ(dial->radius, 276);  // 600 / 2 - 24, under 573
    struct Case {
        QPointF at;
        int value;
    } cases[] = {{{300, 300}, 900}, {{100, 200}, 1800}, {{300, 100}, -900}, {{400, 200}, 0}, {{400, 300}, 450}};
    for (const Case& c : cases) EXPECT_EQ(FineRotDialValueAt(*dial, c.at), c.value) << c.at.x() << "," << c.at.y();
    // The handle: right of the centre at 0, below it at 90 degrees; grabbed within 18.
    EXPECT_NEAR(FineRotDialHandle(*dial, 0).x(), 576, 1e-9);
    EXPECT_NEAR(FineRotDialHandle(*dial, 900).y(), 476, 1e-9);
    EXPECT_TRUE(FineRotDialHit(*dial, 0, QPointF(576, 218)));
    EXPECT_FALSE(FineRotDialHit(*dial, 0, QPointF(576, 219)));
    // Large screens: at most 573 backing pixels; small paint boxes have no dial.
    EXPECT_DOUBLE_EQ(FineRotDialGeometry(QRectF(0, 0, 10, 10), QSizeF(3000, 2000), 2.0)->radius, 286.5);
    EXPECT_FALSE(FineRotDialGeometry(QRectF(0, 0, 10, 10), QSizeF(127, 500), 1.0));
    EXPECT_TRUE(FineRotDialGeometry(QRectF(0, 0, 10, 10), QSizeF(128, 500), 1.0));
}

} // namespace
} // namespace tq
