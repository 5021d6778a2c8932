/*
 * Checks zooming by wheel, buttons and held buttons, and how a zoom gesture interacts with
 * panning, gliding, fitting and the split divider. Each step changes the factor and then
 * recomputes the pan so that the picture point under the anchor stays where it is. A gesture
 * leaves the paint box alone and limits repaints until it settles, through the debounce tick or
 * the start of a pan. Time comes from the rig's clock and the timer ticks are called by hand, so a
 * test must move the clock itself before a step that depends on it.
 */
#include "workspace/canvas_view.h"

#include "canvas_view_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tq;

namespace {

// The point of the viewport (0, 0 at its top-left) where a picture point is shown.
QPointF OnScreen(const CanvasView& v, QPointF picturePoint) {
    // Goes through the canvas so that the scroll position is included; a point can then be
    // compared before and after the view scrolls.
    return v.CanvasToViewport(v.PictureToCanvas(picturePoint));
}

} // namespace

// A notch is a delta of 120 and the new pan is mouse - picture point × zoom: one notch in gives
// (400 - 224, 300 - 112) = (176, 188). Two notches in one event count as two steps of a quick run,
// 1.12 × 1.15 = 1.288, rather than 1.12 twice.
TEST(CanvasZoom, WheelZoomKeepsThePointUnderTheMouse) {
    // 400 × 200 at (200, 200), 100 %. The mouse at (400, 300) is over picture point (200, 100).
    const struct {
        const char* name;
        int delta;
        double zoom;
        QPointF pan;
    } cases[] = {
        {"one notch in", 120, 1.12, {400 - 200 * 1.12, 300 - 100 * 1.12}},
        {"one notch out", -120, 1 / 1.12, {400 - 200 / 1.12, 300 - 100 / 1.12}},
        {"two notches in one event", 240, 1.12 * 1.15, {400 - 200 * 1.288, 300 - 100 * 1.288}},
        {"half a notch: nothing", 60, 1.0, {200, 200}},
        {"no vertical delta: nothing", 0, 1.0, {200, 200}},
    };
    for (const auto& c : cases) {
        // A new view for each case, because a half notch and the growing step would otherwise
        // carry over into the next one.
        ViewRig rig;
        rig.LayOut({400, 200}, {200, 200});
        rig.view.MouseWheel(c.delta, {400, 300});
        EXPECT_NEAR(rig.view.FZoomFactor, c.zoom, 1e-9) << c.name;
        EXPECT_TRUE(PointNear(rig.view.FPanOffset, c.pan, 1e-9)) << c.name;
        EXPECT_TRUE(PointNear(OnScreen(rig.view, {200, 100}), {400, 300}, 1e-9)) << c.name;
    }
}

TEST(CanvasZoom, APictureShownCentredAfterASizeChangeZoomsAboutWhatIsShown) {
    ViewRig rig;
    rig.view.SetPictures(QSize(200, 100), QSize(200, 100));  // never laid out: shown at (300, 250)
    // A stale pan that must not be used: the anchor has to come from the centred place on screen.
    // The step then records the layout size, which makes the new pan valid from there on.
    rig.view.FPanOffset = {-1000, -1000};
    // The mouse at (400, 300) is over picture point (100, 50).
    rig.view.MouseWheel(120, {400, 300});
    EXPECT_TRUE(PointNear(rig.view.FPanOffset, {400 - 112, 300 - 56}, 1e-9));
    EXPECT_EQ(rig.view.FLayoutImgW, 200);
    EXPECT_EQ(rig.view.FLayoutImgH, 100);
    EXPECT_TRUE(PointNear(rig.view.ImageScreenRect().topLeft(), {288, 244}, 1e-9));
}

// Steps 100 ms apart grow from 1.12 to 1.20. The last one comes 701 ms after the one before and is
// back at 1.12. The expected zooms are running products, since one view takes all five steps.
TEST(CanvasZoom, FourQuickNotchesGrowThenAPauseStartsAgain) {
    ViewRig rig;
    rig.LayOut({400, 200}, {200, 200});
    const struct {
        double atMs;
        double zoom;
    } steps[] = {
        {0, 1.12},
        {100, 1.12 * 1.15},
        {200, 1.12 * 1.15 * 1.18},
        {300, 1.12 * 1.15 * 1.18 * 1.20},
        {1001, 1.12 * 1.15 * 1.18 * 1.20 * 1.12},
    };
    for (const auto& s : steps) {
        rig.now = s.atMs;
        rig.view.MouseWheel(120, {400, 300});
        EXPECT_NEAR(rig.view.FZoomFactor, s.zoom, 1e-9) << s.atMs;
    }
}

TEST(CanvasZoom, ButtonsZoomAboutTheViewportCentre) {
    ViewRig rig;
    rig.LayOut({400, 200}, {100, 100});
    rig.view.SetViewportPos({0, 0});
    // Centre (400, 300) lies over picture point (300, 200).
    EXPECT_TRUE(rig.view.ZoomIn());
    EXPECT_NEAR(rig.view.FZoomFactor, 1.12, 1e-12);
    EXPECT_TRUE(PointNear(rig.view.FPanOffset, {400 - 300 * 1.12, 300 - 200 * 1.12}, 1e-9));
    EXPECT_EQ(rig.view.ZoomLabel, QString("112%"));
    // Two seconds is longer than the pause that resets the growing step, so this click divides by
    // 1.12 again and brings back the zoom and pan from before.
    rig.now = 2000;
    EXPECT_TRUE(rig.view.ZoomOut());
    EXPECT_NEAR(rig.view.FZoomFactor, 1.0, 1e-12);
    EXPECT_TRUE(PointNear(rig.view.FPanOffset, {100, 100}, 1e-9));
}

// The pan must follow the clamped factor, not the requested one. Asked for 50, the zoom stops at
// 10 and the pan is 30 - 30 × 10 = -270 and 40 - 40 × 10 = -360. Further steps at the limit, about
// the mouse or the viewport centre, must not make the picture drift.
TEST(CanvasZoom, AtTheLimitsStepsKeepTheAnchoredPointFixed) {
    ViewRig rig;
    rig.LayOut({100, 100}, {0, 0});
    rig.view.ApplyZoomAt(50, {30, 40}, 0.5);
    EXPECT_DOUBLE_EQ(rig.view.FZoomFactor, 10.0);
    EXPECT_TRUE(PointNear(rig.view.FPanOffset, {-270, -360}));
    rig.view.MouseWheel(120, {30, 40});
    EXPECT_DOUBLE_EQ(rig.view.FZoomFactor, 10.0);
    EXPECT_TRUE(PointNear(rig.view.FPanOffset, {-270, -360}));
    rig.view.ZoomIn();
    EXPECT_TRUE(PointNear(rig.view.FPanOffset, {-270, -360}));

    rig.view.ApplyZoomAt(0.01, {30, 40}, 0.5);
    EXPECT_DOUBLE_EQ(rig.view.FZoomFactor, 0.1);
    // Picture point (30, 40) stays at (30, 40).
    EXPECT_TRUE(PointNear(rig.view.FPanOffset, {27, 36}));
    rig.view.ZoomOut();
    rig.view.MouseWheel(-120, {30, 40});
    EXPECT_DOUBLE_EQ(rig.view.FZoomFactor, 0.1);
    EXPECT_TRUE(PointNear(rig.view.FPanOffset, {27, 36}));
    EXPECT_EQ(rig.view.ZoomLabel, QString("10%"));
}

// One step lands close to 1 from either side: 0.89 × 1.12 = 0.9968 and 1.1245 / 1.12 = 1.00402.
// The comparison is exact on purpose, since a factor that is merely near 1 would also show the
// label 100%.
TEST(CanvasZoom, NearFullSizeSnapsToExactlyFullSize) {
    const struct {
        double from;
        int delta;
    } cases[] = {
        {0.89, 120},         // 0.9968
        {1.1245, -120},      // 1.00402
    };
    for (const auto& c : cases) {
        ViewRig rig;
        rig.LayOut({400, 200}, {200, 200}, c.from);
        rig.view.MouseWheel(c.delta, {400, 300});
        EXPECT_EQ(rig.view.FZoomFactor, 1.0) << c.from;
        EXPECT_EQ(rig.view.ZoomLabel, QString("100%"));
    }
}

TEST(CanvasZoom, WheelAndButtonsNeedBothPictures) {
    ViewRig rig;
    rig.view.SetPictures(QSize(400, 200), std::nullopt);
    // The layout size is set by hand so that the absent source is what stops the zoom here.
    rig.view.FLayoutImgW = 400;
    rig.view.FLayoutImgH = 200;
    EXPECT_FALSE(rig.view.ZoomIn());
    EXPECT_FALSE(rig.view.ZoomOut());
    EXPECT_FALSE(rig.view.MouseWheel(120, {10, 10}));
    EXPECT_FALSE(rig.view.MouseWheel(60, {10, 10}));
    EXPECT_FALSE(rig.view.ZoomRepeatStep(+1));
    EXPECT_DOUBLE_EQ(rig.view.FZoomFactor, 1.0);
    EXPECT_FALSE(rig.view.FZooming);
    EXPECT_EQ(rig.repaints, 0);
    EXPECT_EQ(rig.zoomInputs, 0);
    // Events that did nothing leave no notch rest behind.
    rig.view.SetPictures(QSize(400, 200), QSize(400, 200));
    // A half notch was sent while the source was absent. Had it been kept, this one would complete
    // a full notch of 120 and zoom.
    EXPECT_FALSE(rig.view.MouseWheel(60, {10, 10}));
    EXPECT_DOUBLE_EQ(rig.view.FZoomFactor, 1.0);
}

TEST(CanvasZoom, AWheelEventEndsARunningPan) {
    ViewRig rig;
    rig.LayOut({400, 200}, {200, 200});
    ASSERT_TRUE(rig.view.StartPan({300, 300}));
    rig.view.MouseWheel(120, {300, 300});
    EXPECT_FALSE(rig.view.IsPanning());
}

// The first input paints at once and starts both timers; later ones wait for the coalesce tick. A
// tick with something waiting paints it, and the next, with nothing new, leaves the timer stopped.
// The input count goes by steps, not events: 1 + 1 + 2 for the double notch.
TEST(CanvasZoom, GestureRepaintsAtMostOncePerTickAndPaintsTheLastInput) {
    ViewRig rig;
    rig.LayOut({400, 200}, {200, 200});
    rig.view.MouseWheel(120, {400, 300});
    EXPECT_TRUE(rig.view.FZooming);
    EXPECT_EQ(rig.repaints, 1);
    EXPECT_TRUE(rig.view.ZoomCoalesceRunning());
    EXPECT_TRUE(rig.view.ZoomDebounceRunning());
    rig.view.MouseWheel(120, {400, 300});
    rig.view.MouseWheel(240, {400, 300});
    EXPECT_EQ(rig.repaints, 1);
    EXPECT_EQ(rig.zoomInputs, 4);  // every step restarts the gesture timer
    rig.view.ZoomCoalesceTick();
    EXPECT_EQ(rig.repaints, 2);
    rig.view.ZoomCoalesceTick();
    EXPECT_EQ(rig.repaints, 2);
    EXPECT_FALSE(rig.view.ZoomCoalesceRunning());
    // The next input repaints at once again.
    rig.view.MouseWheel(120, {400, 300});
    EXPECT_EQ(rig.repaints, 3);
}

// The box keeps its 800 × 600 during the gesture, although the picture is already 1200 × 900; the
// debounce tick brings it up to that size.
TEST(CanvasZoom, PaintBoxIsResizedOnlyWhenTheGestureEnds) {
    ViewRig rig;
    rig.LayOut({400, 300}, {200, 150});
    rig.view.ApplyZoomAt(3.0, {400, 300}, 0.5);
    EXPECT_EQ(rig.view.PaintBoxSize(), QSizeF(800, 600));
    rig.view.ZoomDebounceTick();
    EXPECT_FALSE(rig.view.FZooming);
    EXPECT_FALSE(rig.view.ZoomDebounceRunning());
    EXPECT_FALSE(rig.view.ZoomCoalesceRunning());
    EXPECT_EQ(rig.view.PaintBoxSize(), QSizeF(1200, 900));
    // The point under the anchor stays put: picture point (200, 150) at (400, 300).
    EXPECT_TRUE(PointNear(OnScreen(rig.view, {200, 150}), {400, 300}, 1e-9));
}

// Shrinking the paint box moves the scroll position from (100, 50) to (0, 0), which would shift
// the picture on screen by as much. The pan is therefore worked out again from the anchor's place
// in the viewport: 400 - 1100 × 0.4 = -40 and 300 - 800 × 0.4 = -20.
TEST(CanvasZoom, GestureEndReanchorsAfterTheScrollPositionIsClamped) {
    ViewRig rig;
    rig.view.SetPictures(QSize(2000, 1500), QSize(2000, 1500));
    rig.view.FullSizeAndCenter();  // pan (-600, -450), paint box 2000 × 1500
    rig.view.SetViewportPos({100, 50});
    // Anchor (500, 350) is viewport point (400, 300) over picture point (1100, 800).
    rig.view.ApplyZoomAt(0.4, {500, 350}, 0.5);
    EXPECT_TRUE(PointNear(rig.view.FPanOffset, {60, 30}, 1e-9));
    rig.view.ZoomDebounceTick();  // 800 × 600 now: the scroll position drops to (0, 0)
    EXPECT_TRUE(PointNear(rig.view.ViewportPos(), {0, 0}));
    EXPECT_TRUE(PointNear(rig.view.FPanOffset, {-40, -20}, 1e-9));
    EXPECT_TRUE(PointNear(OnScreen(rig.view, {1100, 800}), {400, 300}, 1e-9));
}

TEST(CanvasZoom, AFitOrPanDuringTheGestureIsNotUndoneAtItsEnd) {
    {
        ViewRig rig;
        rig.LayOut({400, 300}, {200, 150});
        // The anchor (0, 0) lies over picture point (-200, -150). Anchoring there again at the
        // fitted zoom 2 would put the pan at (400, 300) instead of (0, 0), so the difference would
        // show.
        rig.view.ApplyZoomAt(3.0, {0, 0}, 0.5);
        rig.view.CalculateBestFitAndCenter();
        rig.view.ZoomDebounceTick();
        EXPECT_DOUBLE_EQ(rig.view.FZoomFactor, 2.0);
        EXPECT_TRUE(PointNear(rig.view.FPanOffset, {0, 0}));
    }
    {
        ViewRig rig;
        rig.LayOut({400, 300}, {200, 150});
        rig.view.ApplyZoomAt(2.0, {200, 150}, 0.5);  // top-left stays at (200, 150)
        // Moves the picture away from the anchored place; anchoring again at the end would pull it
        // back to (200, 150).
        rig.view.PanBy({-30, 10});
        rig.view.ZoomDebounceTick();
        EXPECT_TRUE(PointNear(rig.view.FPanOffset, {170, 160}));
    }
}

// The drag has to start from the final paint box and pan, so the gesture's end is not left to its
// timer: both timers stop and the box is already 1200 × 900.
TEST(CanvasZoom, StartingAPanSettlesTheGestureAtOnce) {
    ViewRig rig;
    rig.LayOut({400, 300}, {200, 150});
    rig.view.ApplyZoomAt(3.0, {400, 300}, 0.5);
    rig.view.StartPan({10, 10});
    EXPECT_FALSE(rig.view.FZooming);
    EXPECT_FALSE(rig.view.ZoomDebounceRunning());
    EXPECT_FALSE(rig.view.ZoomCoalesceRunning());
    EXPECT_EQ(rig.view.PaintBoxSize(), QSizeF(1200, 900));
    EXPECT_TRUE(PointNear(rig.view.FPanOffset, {400 - 600, 300 - 450}, 1e-9));
}

// The divider is kept as a fraction of the picture's width: (300 - 200) / 400 = 0.25, and after
// the step 176 + 0.25 × 448 = 288.
TEST(CanvasZoom, SplitDividerKeepsItsPlaceOnThePictureThroughZooming) {
    ViewRig rig;
    rig.LayOut({400, 200}, {200, 200});
    rig.view.ToggleSplitView();
    rig.view.SetDividerX(300);  // a quarter of the picture
    rig.view.MouseWheel(120, {400, 300});
    // Picture now from 176, 448 wide: a quarter in is 288.
    EXPECT_NEAR(rig.view.FDividerX, 288.0, 1e-9);
    rig.view.ZoomDebounceTick();
    EXPECT_NEAR(rig.view.FDividerX, 288.0, 1e-9);
    // Zoomed in far, the quarter mark leaves the view: the divider waits at the edge.
    rig.view.ApplyZoomAt(10.0, {700, 300}, rig.view.CaptureDividerFrac());
    EXPECT_NEAR(rig.view.FDividerX, 0.0, 1e-9);
    EXPECT_TRUE(rig.view.Splitter().Visible);
}

// Holding multiplies the zoom by exp(0.9 × seconds), so the result depends on the time passed and
// not on the number of ticks: 250 ms gives exp(0.225), and 30 more ticks of 25 ms complete the
// second. The click that follows a hold returns false and changes nothing.
TEST(CanvasZoom, HoldingAButtonZoomsContinuouslyAndSwallowsTheClick) {
    ViewRig rig;
    rig.LayOut({400, 200}, {200, 200});
    rig.now = 1000;
    rig.view.ZoomButtonDown();
    rig.now = 1250;
    EXPECT_EQ(rig.view.ZoomButtonRepeatTick(+1), 24);
    EXPECT_NEAR(rig.view.FZoomFactor, std::exp(0.225), 1e-9);
    for (int i = 0; i < 30; ++i) {
        rig.now += 25;
        rig.view.ZoomButtonRepeatTick(+1);
    }
    // One second of holding in all.
    EXPECT_NEAR(rig.view.FZoomFactor, std::exp(0.9), 1e-9);
    EXPECT_FALSE(rig.view.ZoomButtonClick(+1));
    EXPECT_NEAR(rig.view.FZoomFactor, std::exp(0.9), 1e-9);

    // A short press is one step.
    rig.now = 5000;
    // A new press clears the mark left by the hold; without repeat ticks the click counts as an
    // ordinary step.
    rig.view.ZoomButtonDown();
    EXPECT_TRUE(rig.view.ZoomButtonClick(-1));
    EXPECT_NEAR(rig.view.FZoomFactor, std::exp(0.9) / 1.12, 1e-9);
}

// Five seconds pass before the first repeat, but one tick counts 0.25 s at most: exp(-0.9 × 0.25).
// The full time would give exp(-4.5), a jump right to the lower limit.
TEST(CanvasZoom, ALongPauseBetweenRepeatsCountsAsAQuarterSecond) {
    ViewRig rig;
    rig.LayOut({400, 200}, {200, 200});
    rig.view.ZoomButtonDown();
    rig.now = 5000;
    rig.view.ZoomButtonRepeatTick(-1);
    EXPECT_NEAR(rig.view.FZoomFactor, std::exp(-0.225), 1e-9);
}

TEST(CanvasZoom, AZoomInputStopsTheGlide) {
    ViewRig rig;
    rig.LayOut({400, 200}, {200, 200});
    rig.view.StartPan({0, 0});
    // The drag covers 10 pixels in 10 ms, which is fast enough for the release to start a glide.
    rig.now = 10;
    rig.view.EndPan({10, 0});
    ASSERT_TRUE(rig.view.PanGlideRunning());
    rig.view.MouseWheel(120, {400, 300});
    EXPECT_FALSE(rig.view.PanGlideRunning());
}
