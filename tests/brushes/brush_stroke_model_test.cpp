#include "brushes/brush_stroke_model.h"

#include "brushes/brush_crop.h"

#include <gtest/gtest.h>

using namespace tq;

namespace {

// A 400 x 300 picture shown at `scale` canvas points per pixel from (10, 20).
BrushStrokeModel ModelAt(double scale, BrushTip tip = {}) {
    BrushStrokeModel m;
    m.SetTip(tip);
    m.Sync(QSize(400, 300), QRectF(10, 20, 400 * scale, 300 * scale));
    return m;
}

int PaintedCount(const SharedPicture& mask) {
    int n = 0;
    for (int y = 0; y < mask->height(); ++y)
        for (int x = 0; x < mask->width(); ++x) n += PixA(mask->pixel(x, y)) ? 1 : 0;
    return n;
}

} // namespace

TEST(BrushStamp, HardAtLowSoftnessOrErasingElseFadingToTheRim) {
    struct Case {
        float softness;
        bool eraser;
        bool hard;
    } cases[] = {{0.0f, false, true}, {0.01f, false, true}, {0.5f, true, true}, {1.0f, true, true},
                 {0.5f, false, false}, {1.0f, false, false}};
    for (const Case& c : cases) {
        const QImage s = MakeBrushStamp(40, c.softness, c.eraser);
        ASSERT_EQ(s.width(), 42);
        // Near the centre: full except where the fade starts at the centre itself.
        EXPECT_GE(qAlpha(s.pixel(21, 21)), c.hard || c.softness < 1 ? 255 : 240);
        // Three quarters of the way to the rim: full in a hard disc, partial in a soft one.
        const int a = qAlpha(s.pixel(21 + 15, 21));
        if (c.hard)
            EXPECT_EQ(a, 255) << c.softness << c.eraser;
        else
            EXPECT_LT(a, 200) << c.softness << c.eraser;
        EXPECT_EQ(qAlpha(s.pixel(0, 0)), 0);
    }
    // Softness 1: coverage falls linearly from the centre (about half way at r / 2).
    const QImage linear = MakeBrushStamp(40, 1.0f, false);
    EXPECT_NEAR(qAlpha(linear.pixel(21 + 10, 21)), 128, 16);
    // Size 0: nothing at all.
    const QImage none = MakeBrushStamp(0, 0.5f, false);
    for (int y = 0; y < none.height(); ++y)
        for (int x = 0; x < none.width(); ++x) EXPECT_EQ(qAlpha(none.pixel(x, y)), 0);
}

TEST(BrushStrokeModel, TheBrushKeepsItsOnScreenSizeAtEveryZoom) {
    // A 100-point hard brush: 50 pixels wide at 2 points per pixel, 200 at 0.5.
    struct Case {
        double scale;
        double pixels;
    } cases[] = {{2.0, 50}, {0.5, 200}, {1.0, 100}};
    for (const Case& c : cases) {
        BrushStrokeModel m = ModelAt(c.scale, {100, 0.0f, false});
        const QPointF centre(10 + 200 * c.scale, 20 + 150 * c.scale);  // picture (200, 150)
        ASSERT_TRUE(m.Begin(centre, 0));
        ASSERT_TRUE(m.End(centre));
        const QRectF b = m.MaskBounds();
        EXPECT_NEAR(b.width(), c.pixels, 3) << c.scale;
        EXPECT_NEAR(b.center().x(), 200, 1.5) << c.scale;
        EXPECT_NEAR(b.center().y(), 150, 1.5) << c.scale;
    }
}

TEST(BrushStrokeModel, AClickLeavesOneStampAndIsHandedOver) {
    BrushStrokeModel m = ModelAt(1.0, {20, 0.0f, false});
    ASSERT_TRUE(m.Begin({110, 120}, 0));
    EXPECT_TRUE(m.Drawing());
    ASSERT_TRUE(m.End({110, 120}));
    EXPECT_TRUE(m.Applying());
    const QRectF b = m.MaskBounds();
    EXPECT_NEAR(b.center().x(), 100, 1);
    EXPECT_NEAR(b.width(), 20, 3);
    // While applying, no new stroke starts.
    EXPECT_FALSE(m.Begin({200, 200}, 10));
    m.ResetMask();
    EXPECT_FALSE(m.Applying());
    EXPECT_EQ(m.FrozenMask(), nullptr);
    EXPECT_TRUE(m.Begin({200, 200}, 20));
}

TEST(BrushStrokeModel, SmallMovesAddNoStampsButTheReleaseReachesItsPoint) {
    BrushStrokeModel m = ModelAt(1.0, {20, 0.0f, false});  // spacing 4 points
    ASSERT_TRUE(m.Begin({110, 120}, 0));
    m.MoveTo({113, 120});
    EXPECT_EQ(m.LastStamp(), QPointF(110, 120));
    const QImage live = m.LiveSurface();
    EXPECT_EQ(qAlpha(live.pixel(100 + 12, 100)), 0);  // 12 pixels right of the first stamp
    m.MoveTo({114, 120});
    EXPECT_EQ(m.LastStamp(), QPointF(114, 120));
    // The release far away: stamps along the way, ending on the release point.
    ASSERT_TRUE(m.End({170, 120}));
    const SharedPicture mask = m.FrozenMask();
    EXPECT_EQ(PixA(mask->pixel(160, 100)), 255);
    EXPECT_EQ(PixA(mask->pixel(130, 100)), 255);
    EXPECT_EQ(PixA(mask->pixel(172, 100)), 0);
}

TEST(BrushStrokeModel, SizeZeroOrAStrokeOutsideThePictureLeavesTheMaskEmpty) {
    BrushStrokeModel zero = ModelAt(1.0, {0, 0.5f, false});
    ASSERT_TRUE(zero.Begin({110, 120}, 0));
    zero.MoveTo({200, 200});
    ASSERT_TRUE(zero.End({250, 220}));
    EXPECT_TRUE(zero.MaskBounds().isEmpty());
    BrushStrokeModel outside = ModelAt(1.0, {20, 0.5f, false});
    ASSERT_TRUE(outside.Begin({500, 20}, 0));
    ASSERT_TRUE(outside.End({600, 20}));
    EXPECT_TRUE(outside.MaskBounds().isEmpty());
    EXPECT_EQ(PaintedCount(outside.FrozenMask()), 0);
}

TEST(BrushStrokeModel, CtrlWithin300MsDropsTheStrokeLaterItDoesNot) {
    BrushStrokeModel m = ModelAt(1.0, {20, 0.0f, false});
    ASSERT_TRUE(m.Begin({110, 120}, 1000));
    EXPECT_FALSE(m.SwitchToPan(false, 1100));
    EXPECT_TRUE(m.SwitchToPan(true, 1299));
    EXPECT_FALSE(m.Drawing());
    EXPECT_FALSE(m.End({150, 120}));
    EXPECT_EQ(m.FrozenMask(), nullptr);
    // 300 ms or more: the stroke goes on.
    ASSERT_TRUE(m.Begin({110, 120}, 5000));
    EXPECT_FALSE(m.SwitchToPan(true, 5300));
    EXPECT_TRUE(m.Drawing());
    EXPECT_TRUE(m.End({150, 120}));
    EXPECT_FALSE(m.MaskBounds().isEmpty());
    // The tick count wrapping round does not count as early.
    m.ResetMask();
    ASSERT_TRUE(m.Begin({110, 120}, 0xFFFFFF00u));
    EXPECT_TRUE(m.SwitchToPan(true, 0x10u));
}

TEST(BrushStrokeModel, AStrokeLeavingTheCanvasStaysForTheNextStroke) {
    BrushStrokeModel m = ModelAt(1.0, {20, 0.0f, false});
    ASSERT_TRUE(m.Begin({60, 70}, 0));
    m.Leave({60, 70});
    EXPECT_FALSE(m.Applying());
    EXPECT_FALSE(m.Drawing());
    ASSERT_TRUE(m.Begin({310, 220}, 1000));
    ASSERT_TRUE(m.End({310, 220}));
    const QRectF b = m.MaskBounds();
    EXPECT_LT(b.left(), 45);   // the first stroke around picture x 50
    EXPECT_GT(b.right(), 295); // the second around picture x 300
}

TEST(BrushStrokeModel, ANewPictureSizeDropsUnappliedStrokes) {
    BrushStrokeModel m = ModelAt(1.0, {20, 0.0f, false});
    ASSERT_TRUE(m.Begin({60, 70}, 0));
    m.Leave({60, 70});
    EXPECT_NE(m.FrozenMask(), nullptr);
    EXPECT_FALSE(m.Sync(QSize(400, 300), QRectF(0, 0, 400, 300)));
    EXPECT_NE(m.FrozenMask(), nullptr);
    EXPECT_TRUE(m.Sync(QSize(200, 100), QRectF(0, 0, 200, 100)));
    EXPECT_EQ(m.FrozenMask(), nullptr);
    EXPECT_EQ(m.LiveSurface().size(), QSize(200, 100));
}

TEST(BrushStrokeModel, MovesRepaintOnlyAroundTheStamps) {
    BrushStrokeModel m = ModelAt(1.0, {20, 0.0f, false});
    ASSERT_TRUE(m.Begin({60, 70}, 0));
    const QRectF area = m.MoveTo({80, 70});
    EXPECT_EQ(area, QRectF(QPointF(60 - 14, 70 - 14), QPointF(80 + 14, 70 + 14)));
}

TEST(BrushStrokeModel, TheLiveStrokeIsClearedAfterEveryCommitAndDrop) {
    BrushStrokeModel m = ModelAt(1.0, {20, 0.0f, false});
    auto liveIsClear = [&] {
        const QImage& live = m.LiveSurface();
        for (int y = 0; y < live.height(); ++y)
            for (int x = 0; x < live.width(); ++x)
                if (qAlpha(live.pixel(x, y)) != 0) return false;
        return true;
    };
    ASSERT_TRUE(m.Begin({60, 70}, 0));
    m.MoveTo({200, 200});
    EXPECT_FALSE(liveIsClear());
    m.Leave({200, 200});
    EXPECT_TRUE(liveIsClear());
    ASSERT_TRUE(m.Begin({300, 100}, 1000));
    m.MoveTo({350, 150});
    EXPECT_TRUE(m.SwitchToPan(true, 1100));
    EXPECT_TRUE(liveIsClear());
    // The dropped stroke is not in the mask; the left one is.
    EXPECT_EQ(PixA(m.FrozenMask()->pixel(140, 130)), 255);
    EXPECT_EQ(PixA(m.FrozenMask()->pixel(315, 105)), 0);
}

TEST(BrushStrokeModel, AHandedOverMaskNeverChangesUnderItsReader) {
    BrushStrokeModel m = ModelAt(1.0, {20, 0.0f, false});
    ASSERT_TRUE(m.Begin({60, 70}, 0));
    m.Leave({60, 70});
    const SharedPicture first = m.FrozenMask();
    ASSERT_TRUE(m.Begin({310, 220}, 1000));
    ASSERT_TRUE(m.End({310, 220}));
    const SharedPicture second = m.FrozenMask();
    EXPECT_EQ(PixA(first->pixel(300, 200)), 0);   // the later stroke is not in the earlier mask
    EXPECT_EQ(PixA(second->pixel(300, 200)), 255);
    EXPECT_EQ(PixA(second->pixel(50, 50)), 255);
    m.ResetMask();
    EXPECT_EQ(PixA(second->pixel(300, 200)), 255);  // the reset leaves the worker's mask alone
    // ...and the next stroke starts from an empty mask.
    ASSERT_TRUE(m.Begin({110, 120}, 5000));
    ASSERT_TRUE(m.End({110, 120}));
    EXPECT_EQ(PixA(m.FrozenMask()->pixel(300, 200)), 0);
    EXPECT_EQ(PixA(m.FrozenMask()->pixel(50, 50)), 0);
    // A reset with nobody holding the mask clears it in place.
    m.ResetMask();
    ASSERT_TRUE(m.Begin({380, 280}, 9000));
    ASSERT_TRUE(m.End({380, 280}));
    EXPECT_EQ(PixA(m.FrozenMask()->pixel(100, 100)), 0);
}
