/*
 * Checks the geometry and the cursor choice behind resizing a window by its grips. No window is
 * created: the tests call free functions with plain values and compare what comes back. Most
 * resize cases share one set of start bounds, minimum size and work area; only those for a window
 * lying almost outside the work area bring their own rectangle.
 */
#include "app/main_window.h"
#include "app/shell/window_frame.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

// Start bounds (left, top, right, bottom) = (100, 100, 1300, 1000), work area 0,0 1920x1080.
const QRectF kStart(QPointF(100, 100), QPointF(1300, 1000));
const QRectF kWorkArea(0, 0, 1920, 1080);
const QSizeF kMin(1080, 768);

// The press point itself is arbitrary: the expected bounds follow from kStart and the offset (dx,
// dy) alone.
QRectF Drag(int tag, double dx, double dy) {
    const QPointF start(500, 500);
    return ResizeBoundsFromPointer(tag, kStart, start, start + QPointF(dx, dy), kMin, kWorkArea);
}

TEST(ResizeBoundsTest, EachGripMovesItsOwnEdges) {
    struct Case {
        int tag;
        double dx, dy;
        QRectF expected;
    } cases[] = {
        {kTagBottomRight, 50, 40, QRectF(QPointF(100, 100), QPointF(1350, 1040))},
        {kTagTopLeft, -30, -20, QRectF(QPointF(70, 80), QPointF(1300, 1000))},
        {kTagTopRight, 25, -10, QRectF(QPointF(100, 90), QPointF(1325, 1000))},
        {kTagBottomLeft, -40, 15, QRectF(QPointF(60, 100), QPointF(1300, 1015))},
        {kTagLeft, -10, 99, QRectF(QPointF(90, 100), QPointF(1300, 1000))},    // vertical movement ignored
        {kTagBottom, 99, 10, QRectF(QPointF(100, 100), QPointF(1300, 1010))},  // horizontal ignored
        {0, 50, 50, kStart},                                                   // other tags move nothing
    };
    for (const Case& c : cases) EXPECT_EQ(Drag(c.tag, c.dx, c.dy), c.expected) << "tag " << c.tag;
}

TEST(ResizeBoundsTest, MinimumSizeHoldsTheOppositeEdge) {
    // The top-left grip dragged right past the minimum width: left stops at right - 1080.
    const QRectF r = Drag(kTagTopLeft, 400, 300);
    // Unclamped, left would be 100 + 400 = 500 and the width 800, below 1080, so left stops at
    // 220. Likewise top would be 400 with a height of 768 not reached, so it stops at 232.
    EXPECT_EQ(r.left(), 1300 - 1080);
    EXPECT_EQ(r.right(), 1300);
    EXPECT_EQ(r.top(), 1000 - 768);
    // For this grip the left and top edges are the fixed ones, so the minimum is measured from
    // 100: right stops at 1180 instead of 400, bottom at 868 instead of 100.
    const QRectF b = Drag(kTagBottomRight, -900, -900);
    EXPECT_EQ(b.right(), 100 + 1080);
    EXPECT_EQ(b.bottom(), 100 + 768);
}

TEST(ResizeBoundsTest, WorkAreaKeepsTheWindowReachable) {
    // Never above the work area; the bottom still follows a bottom grip.
    const QRectF up = Drag(kTagTopLeft, 0, -500);
    // 100 - 500 would be -400; the work area's top edge, 0, is the limit.
    EXPECT_EQ(up.top(), 0);
    const QRectF down = Drag(kTagBottomLeft, 0, 60);
    EXPECT_EQ(down.bottom(), 1060);
    // A window far to the left keeps 200 of its right part inside the work area.
    const QRectF farLeft = ResizeBoundsFromPointer(kTagRight, QRectF(QPointF(-2000, 100), QPointF(-900, 900)),
                                                   QPointF(0, 0), QPointF(0, 0), kMin, kWorkArea);
    // The pointer does not move here, so the shift from -900 to 200 comes from the reachability
    // rule alone.
    EXPECT_EQ(farLeft.right(), 200);
    const QRectF farRight = ResizeBoundsFromPointer(kTagLeft, QRectF(QPointF(1800, 100), QPointF(2900, 900)),
                                                    QPointF(0, 0), QPointF(0, 0), kMin, kWorkArea);
    // The mirrored case: left 1800 would leave only 120 inside, so it comes back to 1720.
    EXPECT_EQ(farRight.left(), 1920 - 200);
}

TEST(CursorForTagTest, EdgesAndCorners) {
    EXPECT_EQ(CursorForTag(kTagTop), Qt::SizeVerCursor);
    EXPECT_EQ(CursorForTag(kTagRight), Qt::SizeHorCursor);
    EXPECT_EQ(CursorForTag(kTagTopLeft), Qt::SizeFDiagCursor);
    EXPECT_EQ(CursorForTag(kTagBottomRight), Qt::SizeFDiagCursor);
    EXPECT_EQ(CursorForTag(kTagTopRight), Qt::SizeBDiagCursor);
    EXPECT_EQ(CursorForTag(kTagBottomLeft), Qt::SizeBDiagCursor);
    EXPECT_EQ(CursorForTag(9), Qt::ArrowCursor);
}

TEST(DevicePixelRectTest, FractionalScalesSnapOutward) {
    const QRectF r(QPointF(0.2, 0.2), QPointF(10.1, 10.1));
    EXPECT_EQ(DevicePixelRect(r, 2.0), r);
    EXPECT_EQ(DevicePixelRect(r, 1.0), r);
    // At scale 1.5 the edges 0.2 and 10.1 fall on device pixels 0.3 and 15.15; rounding outward
    // gives 0 and 16, and dividing by 1.5 returns to logical units. Whole-number scales leave the
    // rectangle as it is.
    const QRectF s = DevicePixelRect(r, 1.5);
    EXPECT_DOUBLE_EQ(s.left(), 0);
    EXPECT_DOUBLE_EQ(s.top(), 0);
    EXPECT_DOUBLE_EQ(s.right(), 16 / 1.5);
    EXPECT_DOUBLE_EQ(s.bottom(), 16 / 1.5);
}

} // namespace
} // namespace tq
