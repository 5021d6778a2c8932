// The shared rules of the text and watermark overlays on the canvas: handles and
// their hit tests in the turned frame, corner cursors, the opacity bar, turning,
// resizing about the opposite corner and the arrow-key step.
#include "workspace/overlay_handles.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

void ExpectNear(QPointF a, QPointF b, double tolerance = 1e-6) {
    EXPECT_NEAR(a.x(), b.x(), tolerance);
    EXPECT_NEAR(a.y(), b.y(), tolerance);
}

const QRectF kFrame(100, 50, 200, 40);  // centre (200, 70)

TEST(OverlayHandles, HandlesSitBesideTheFrame) {
    EXPECT_EQ(OverlayRotHandle(kFrame), QPointF(326, 70));
    EXPECT_EQ(OverlayCloseHandle(kFrame), QPointF(292, 34));
    EXPECT_EQ(OverlayApplyHandle(kFrame), QPointF(316, 34));
    // Turning is clockwise on the screen.
    ExpectNear(RotatePointAround(QPointF(10, 0), QPointF(0, 0), 90), QPointF(0, 10));
    ExpectNear(RotatePointAround(QPointF(3, 5), QPointF(1, 1), 180), QPointF(-1, -3));
}

TEST(OverlayHandles, HitTestsFollowTheTurn) {
    const QPointF rot = OverlayRotHandle(kFrame);
    EXPECT_TRUE(OverlayHandleHit(kFrame, rot, QPointF(337.9, 70), 0));
    EXPECT_FALSE(OverlayHandleHit(kFrame, rot, QPointF(338, 70), 0));  // 12 units is outside
    // Turned a quarter: the rotate handle hangs below the centre.
    EXPECT_TRUE(OverlayHandleHit(kFrame, rot, QPointF(200, 196), 90));
    EXPECT_FALSE(OverlayHandleHit(kFrame, rot, QPointF(200, 196), 0));
    EXPECT_FALSE(OverlayHandleHit(kFrame, rot, rot, 90));

    EXPECT_EQ(OverlayCornerAt(kFrame, QPointF(105, 55), 0), 1);
    EXPECT_EQ(OverlayCornerAt(kFrame, QPointF(300, 50), 0), 2);
    EXPECT_EQ(OverlayCornerAt(kFrame, QPointF(92, 92), 0), 3);
    EXPECT_EQ(OverlayCornerAt(kFrame, QPointF(299, 89), 0), 4);
    EXPECT_EQ(OverlayCornerAt(kFrame, QPointF(200, 70), 0), 0);
    // The top-right corner turned by 90 degrees lies at (220, 170); its unturned place
    // is no corner any more.
    EXPECT_EQ(OverlayCornerAt(kFrame, QPointF(220, 170), 90), 2);
    EXPECT_EQ(OverlayCornerAt(kFrame, QPointF(300, 50), 90), 0);
    EXPECT_EQ(OppositeCorner(1), 4);
    EXPECT_EQ(OppositeCorner(2), 3);
}

TEST(OverlayHandles, CornerCursorsTurnWithTheOverlay) {
    struct Case {
        int corner;
        double angle;
        Qt::CursorShape cursor;
    } cases[] = {
        {1, 0, Qt::SizeFDiagCursor},   {4, 0, Qt::SizeFDiagCursor},  {2, 0, Qt::SizeBDiagCursor},
        {3, 0, Qt::SizeBDiagCursor},   {1, 45, Qt::SizeVerCursor},   {1, -45, Qt::SizeHorCursor},
        {1, -90, Qt::SizeBDiagCursor}, {2, 90, Qt::SizeFDiagCursor}, {1, 22, Qt::SizeFDiagCursor},
        {1, 23, Qt::SizeVerCursor},    {3, -180, Qt::SizeBDiagCursor}, {4, 180, Qt::SizeFDiagCursor},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OverlayCornerCursor(OverlayCornerBase(c.corner), c.angle), c.cursor) << c.corner << " " << c.angle;
}

TEST(OverlayHandles, TheOpacityBarStaysInTheView) {
    const QRectF view(0, 0, 800, 600);
    struct Case {
        QRectF frame;
        double angle;
        QRectF view;
        QRectF bar;
    } cases[] = {
        // Under the frame, centred, as wide as the frame within 190..300.
        {kFrame, 0, view, QRectF(100, 100, 200, 30)},
        {QRectF(100, 50, 400, 40), 0, view, QRectF(150, 100, 300, 30)},
        // Kept off the right and left edges.
        {QRectF(700, 50, 50, 40), 0, view, QRectF(604, 100, 190, 30)},
        {QRectF(0, 0, 50, 20), 0, view, QRectF(6, 30, 190, 30)},
        // Near the bottom of the view it goes above the frame.
        {QRectF(100, 540, 200, 40), 0, view, QRectF(100, 500, 200, 30)},
        // A view scrolled away from the paint box's origin.
        {QRectF(1000, 480, 100, 40), 0, QRectF(1000, 500, 800, 600), QRectF(1006, 530, 190, 30)},
        {QRectF(1100, 400, 100, 40), 0, QRectF(1000, 500, 800, 600), QRectF(1055, 506, 190, 30)},
        // Turned: no horizontal limit; the turned bar centre (155, 70) decides.
        {QRectF(700, 50, 50, 40), 10, view, QRectF(630, 100, 190, 30)},
        {kFrame, 90, view, QRectF(100, 100, 200, 30)},
        {kFrame, 90, QRectF(0, 0, 800, 80), QRectF(100, 10, 200, 30)},
    };
    for (const Case& c : cases) EXPECT_EQ(OverlayAlphaBarRect(c.frame, c.angle, c.view), c.bar) << c.frame.x();
}

TEST(OverlayHandles, TheTrackMapsToOpacity) {
    const QRectF bar(100, 100, 200, 30);
    EXPECT_EQ(OverlayAlphaTrackRect(bar), QRectF(109, 109, 182, 12));
    EXPECT_DOUBLE_EQ(OverlayAlphaAt(bar, 109), 0.0);
    EXPECT_DOUBLE_EQ(OverlayAlphaAt(bar, 200), 0.5);
    EXPECT_DOUBLE_EQ(OverlayAlphaAt(bar, 291), 1.0);
    EXPECT_DOUBLE_EQ(OverlayAlphaAt(bar, 50), 0.0);
    EXPECT_DOUBLE_EQ(OverlayAlphaAt(bar, 400), 1.0);
    EXPECT_DOUBLE_EQ(OverlayAlphaAt(QRectF(0, 0, 18, 30), 5), 1.0);  // a track without width
}

TEST(OverlayHandles, TurningWrapsAndSnaps) {
    EXPECT_DOUBLE_EQ(PointerDirection(QPointF(0, 0), QPointF(0, 10)), 90);
    EXPECT_DOUBLE_EQ(PointerDirection(QPointF(5, 5), QPointF(-5, 5)), 180);
    struct Case {
        double start, startDir, dir;
        bool shift;
        double angle;
    } cases[] = {
        {0, 0, 12.345, false, 12.3},  {170, 0, 20, false, -170}, {-170, 0, -20, false, 170},
        {0, 0, 22, true, 15},         {0, 0, 23, true, 30},      {10, 40, 100, true, 75},
        {0, 90, -85, true, 180},      {0, 0, 180, false, 180},   {0, 0, -180, false, 180},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(TurnedAngle(c.start, c.startDir, c.dir, c.shift), c.angle) << c.dir;
}

TEST(OverlayHandles, GrowthIsMeasuredInTheTurnedFrame) {
    const QPointF d(10, 4);
    EXPECT_DOUBLE_EQ(CornerGrowth(1, d, 0), -7);
    EXPECT_DOUBLE_EQ(CornerGrowth(2, d, 0), 3);
    EXPECT_DOUBLE_EQ(CornerGrowth(3, d, 0), -3);
    EXPECT_DOUBLE_EQ(CornerGrowth(4, d, 0), 7);
    // Turned a quarter, moving down the screen is moving along the box's width.
    EXPECT_NEAR(CornerGrowth(4, QPointF(0, 10), 90), 5, 1e-9);
    EXPECT_NEAR(CornerGrowth(1, QPointF(0, 10), 90), -5, 1e-9);
}

TEST(OverlayHandles, TheOppositeCornerStaysWhereItWas) {
    // Unturned text box 100 wide, ascent 30, descent 10: the bottom-right corner kept
    // at (500, 300) puts the baseline start at (400, 290).
    const QRectF text(0, -30, 100, 40);
    ExpectNear(PositionKeepingCorner(text, 4, QPointF(500, 300), 0), QPointF(400, 290));
    // Half a turn: the bottom-right corner lies where the top-left would.
    ExpectNear(PositionKeepingCorner(text, 4, QPointF(500, 300), 180), QPointF(500, 330));

    // A 100 x 50 watermark at (200, 100) turned by 30 degrees, grown by its top-left
    // corner to 150 x 75: its bottom-right corner was on the canvas at
    // (250, 125) + turn30(50, 25) = (280.80127, 171.650635) and stays there.
    const QPointF anchor(280.8012702, 171.6506351);
    ExpectNear(RotatePointAround(QPointF(300, 150), QPointF(250, 125), 30), anchor, 1e-6);
    const QPointF pos = PositionKeepingCorner(QRectF(0, 0, 150, 75), 4, anchor, 30);
    // (280.80127 - 75 - 46.201905, 171.650635 - 37.5 - 69.975953)
    ExpectNear(pos, QPointF(159.599365, 64.174682), 1e-5);
}

TEST(OverlayHandles, ArrowStepsFollowTheZoom) {
    EXPECT_EQ(OverlayNudgeStep(4.0, false), 1);
    EXPECT_EQ(OverlayNudgeStep(0.25, false), 4);
    EXPECT_EQ(OverlayNudgeStep(4.0, true), 10);
    EXPECT_EQ(OverlayNudgeStep(0.25, true), 40);
    EXPECT_EQ(OverlayNudgeStep(0.4, false), 2);  // 2.5 rounds to even
    EXPECT_EQ(OverlayNudgeStep(3.0, false), 1);
}

} // namespace
} // namespace tq
