/*
 * Drives the preview pane as a plain state object: picture sizes, pointer positions and tick
 * counts go in by hand, and each event returns a PreviewReaction that says what to redraw and
 * which timers to start or stop. The pane keeps the start corner of the region it shows, the zoom,
 * the last pointer position and a debounce timer. The region's extent is the pane size divided by
 * the zoom, and it sets how far a drag or zoom may push the start. Drags and zoom changes restart
 * the debounce, and DebounceFired or Release then asks for the update timer.
 */
#include "workspace/preview_pane.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tq;

namespace {

// With the 225 x 225 region of zoom 1, the largest start in this picture is (775, 575), which the
// clamping cases below rely on.
const QSize kPicture(1000, 800);

// A pane at zoom 1 with its region's top-left at (x, y).
PreviewPane PaneAt(int x, int y) {
    // SetStart stores the values as given, even outside the picture; clamping waits for a call
    // that knows the picture's size.
    PreviewPane pane;
    pane.SetStart(x, y);
    return pane;
}

} // namespace

TEST(PreviewPane, CropExtentIsThePaneDividedByTheZoomRounded) {
    const struct {
        double paneW, paneH, zoom;
        QSize extent;
    } cases[] = {
        {225, 225, 1, {225, 225}},
        {225, 225, 1.1, {205, 205}},  // 204.55
        {225, 225, 2, {112, 112}},    // 112.5: halves round to even
        {230, 226, 4, {58, 56}},      // 57.5 and 56.5
        {225, 225, 0.25, {900, 900}},
        {225, 225, 5, {45, 45}},
        {224.6, 225.4, 1, {225, 225}},  // the pane size is rounded first
        {225, 150, 1.5, {150, 100}},
    };
    for (const auto& c : cases) EXPECT_EQ(PreviewCropExtent(QSizeF(c.paneW, c.paneH), c.zoom), c.extent) << c.zoom;
}

// The highest start is the side minus the unrounded extent, rounded to a whole pixel, and 0 wins
// when that is negative: 100 - 225 gives 0 whatever the start was.
TEST(PreviewPane, StartIsClampedSoTheRegionStaysInThePicture) {
    const struct {
        int start, side;
        double extent;
        int clamped;
    } cases[] = {
        {-5, 1000, 225, 0},
        {0, 1000, 225, 0},
        {775, 1000, 225, 775},
        {776, 1000, 225, 775},
        {1000, 1000, 225, 775},  // at the picture's size
        {5000, 1000, 225, 775},
        {795, 1000, 225 / 1.1, 795},  // 795 + 204.55 still fits
        {796, 1000, 225 / 1.1, 795},  // Round(795.45)
        {950, 1000, 112.5, 888},      // Round(887.5) to even
        {0, 100, 225, 0},             // a picture smaller than the region
        {50, 100, 225, 0},
        {200, 100, 225, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClampPreviewStart(c.start, c.side, c.extent), c.clamped) << c.start << " in " << c.side;
}

// DrawRegion also writes the clamped start back into the pane, so the start is read after each
// call. The rectangle keeps the full 225 x 225 extent even where the picture is smaller.
TEST(PreviewPane, DrawRegionClampsTheStartAndCoversTheExtent) {
    PreviewPane pane = PaneAt(900, -3);
    EXPECT_EQ(pane.DrawRegion(kPicture), QRectF(775, 0, 225, 225));
    EXPECT_EQ(pane.StartX(), 775);
    EXPECT_EQ(pane.StartY(), 0);
    // No result picture: nothing is clamped or drawn.
    PreviewPane none = PaneAt(900, -3);
    EXPECT_TRUE(none.DrawRegion(QSize()).isEmpty());
    EXPECT_EQ(none.StartX(), 900);
    EXPECT_EQ(none.StartY(), -3);
    // A small picture shows whole at the top-left of the region.
    PreviewPane small = PaneAt(40, 40);
    EXPECT_EQ(small.DrawRegion(QSize(150, 120)), QRectF(0, 0, 225, 225));
}

// Each start is (side - 200) / 2 without its fraction, then clamped for the 225 pixel region. A
// width of 301 gives 50.5, so 50, and a height of 251 gives 25.5, so 25. A height of 240 gives 20,
// but 240 - 225 allows only 15.
TEST(PreviewPane, OpeningAPictureCentresA200PixelSquareAtZoom1) {
    const struct {
        QSize picture;
        int x, y;
    } cases[] = {
        {{4000, 3000}, 1900, 1400},
        {{400, 240}, 100, 15},  // 20 + 225 runs past 240
        {{301, 251}, 50, 25},
        {{150, 120}, 0, 0},     // the start would be negative
    };
    for (const auto& c : cases) {
        PreviewPane pane;
        // Moves the zoom off 1 first, so the check below proves that opening a picture resets it.
        pane.ZoomInClick(QSize(), 0);
        pane.PictureOpened(c.picture);
        EXPECT_EQ(pane.ZoomFactor(), 1.0f);
        EXPECT_EQ(pane.StartX(), c.x) << c.picture.width();
        EXPECT_EQ(pane.StartY(), c.y) << c.picture.height();
    }
}

// Each step moves the start by the distance from the last pointer position, not from the press.
// From (50, 50) to (60, 45) the start goes from (100, 100) to (90, 105), and repeating the same
// position adds nothing though it still asks for a redraw.
TEST(PreviewPane, DraggingMovesTheRegionWithTheHand) {
    PreviewPane pane = PaneAt(100, 100);
    const PreviewReaction press = pane.Press(QPointF(50, 50));
    EXPECT_TRUE(press.bumpGeneration);
    EXPECT_TRUE(press.stopUpdateTimer);
    EXPECT_TRUE(press.capturePointer);
    EXPECT_FALSE(press.startUpdateTimer);

    const struct {
        QPointF pos;
        int x, y;
    } steps[] = {
        {{60, 45}, 90, 105},        // pointer right and up: the region moves left and down
        {{60, 45}, 90, 105},
        {{-2000, -2000}, 775, 575},  // held at the right and bottom edges
        {{5000, 5000}, 0, 0},
    };
    int64_t now = 1000;
    for (const auto& s : steps) {
        const PreviewReaction r = pane.Move(s.pos, true, kPicture, now += 10);
        EXPECT_TRUE(r.redraw);
        EXPECT_EQ(pane.StartX(), s.x) << s.pos.x();
        EXPECT_EQ(pane.StartY(), s.y) << s.pos.y();
    }
    // Without the left button or without a picture nothing moves.
    EXPECT_FALSE(pane.Move(QPointF(0, 0), false, kPicture, now).redraw);
    EXPECT_FALSE(pane.Move(QPointF(0, 0), true, QSize(), now).redraw);
    EXPECT_EQ(pane.StartX(), 0);
    // Ignored moves leave the last position alone too, so the next accepted step still measures
    // from (5000, 5000).
    EXPECT_EQ(pane.LastPos(), QPointF(5000, 5000));
}

TEST(PreviewPane, DragDistanceIsDividedByThePaneZoom) {
    PreviewPane pane = PaneAt(100, 100);
    pane.ZoomInClick(kPicture, 0);  // 120 %
    pane.Press(QPointF(0, 0));
    pane.Move(QPointF(12, -7), true, kPicture, 1000);  // 10 and -5.83 source pixels
    EXPECT_EQ(pane.StartX(), 90);
    EXPECT_EQ(pane.StartY(), 106);
    // At 500 % the region reaches the right and bottom edges.
    PreviewPane zoomed = PaneAt(100, 100);
    // Nine steps of 1.2 would give 5.16, which is held at 5. The extent is then 45, so the largest
    // start is (1000 - 45, 800 - 45) = (955, 755).
    for (int i = 0; i < 9; ++i) zoomed.ZoomInClick(kPicture, 0);
    ASSERT_EQ(zoomed.ZoomFactor(), 5.0f);
    zoomed.Press(QPointF(0, 0));
    zoomed.Move(QPointF(-10000, -10000), true, kPicture, 1000);
    EXPECT_EQ(zoomed.StartX(), 955);
    EXPECT_EQ(zoomed.StartY(), 755);
}

// More than 200 ms must have passed since the last restart: the move at 1200 is exactly 200 ms
// after 1000 and does not count, so the one at 1250 does. The first move restarts it although the
// pointer has not left the press position.
TEST(PreviewPane, AContinuousDragRestartsThePreviewAtMostEvery200Ms) {
    PreviewPane pane = PaneAt(300, 300);
    pane.Press(QPointF(0, 0));
    std::vector<int64_t> restarts;
    for (int64_t t = 1000; t <= 2000; t += 50) {
        const PreviewReaction r = pane.Move(QPointF(double(t - 1000) / 50, 0), true, kPicture, t);
        EXPECT_EQ(r.debounceRestarted, r.bumpGeneration) << t;
        if (r.bumpGeneration) restarts.push_back(t);
        EXPECT_EQ(pane.Debounce().Running(), true);
    }
    EXPECT_EQ(restarts, (std::vector<int64_t>{1000, 1250, 1500, 1750, 2000}));
    EXPECT_EQ(pane.LastPanTime(), 2000);
    // The release leaves the start to the debounce, which fires 1000 ms after the last restart.
    EXPECT_FALSE(pane.Release().startUpdateTimer);
    // Due only compares ticks and leaves the timer running; DebounceFired is what stops it.
    EXPECT_FALSE(pane.Debounce().Due(2999));
    EXPECT_TRUE(pane.Debounce().Due(3000));
    const PreviewReaction fired = pane.DebounceFired(false, true, 300);
    EXPECT_TRUE(fired.bumpGeneration);
    EXPECT_TRUE(fired.startUpdateTimer);
    EXPECT_FALSE(pane.Debounce().Running());
}

// Release starts the update timer itself when no debounce is running, because nothing else would
// then bring the preview up after the press stopped that timer. With a debounce running it must
// not, or the preview would be started twice.
TEST(PreviewPane, AReleaseWithoutARunningDebounceStartsThePreviewTimer) {
    PreviewPane pane = PaneAt(300, 300);
    pane.Press(QPointF(0, 0));
    EXPECT_TRUE(pane.Release().startUpdateTimer);
    // A drag step within 200 ms of the previous restart leaves the debounce off.
    PreviewPane quick = PaneAt(300, 300);
    quick.Press(QPointF(0, 0));
    quick.Move(QPointF(5, 0), true, kPicture, 150);  // the last restart counts from tick 0
    EXPECT_FALSE(quick.Debounce().Running());
    EXPECT_TRUE(quick.Release().startUpdateTimer);
}

// A click multiplies or divides the zoom by 1.2 and a wheel step by 1.1, then the limits apply:
// eight clicks out give 0.233, held at 0.25. The label rounds to whole percent.
TEST(PreviewPane, ZoomStepsAndTheirLimits) {
    enum Input { In, Out, WheelUp, WheelDown, WheelZero, Reset };
    const struct {
        const char* name;
        std::vector<Input> inputs;
        const char* label;
    } cases[] = {
        {"one click in", {In}, "120%"},
        {"three clicks in", {In, In, In}, "173%"},  // 172.8
        {"eight clicks in", {In, In, In, In, In, In, In, In}, "430%"},
        {"nine clicks in reach the limit", {In, In, In, In, In, In, In, In, In}, "500%"},
        {"beyond the limit", {In, In, In, In, In, In, In, In, In, In, In}, "500%"},
        {"one click out", {Out}, "83%"},
        {"seven clicks out", {Out, Out, Out, Out, Out, Out, Out}, "28%"},
        {"eight clicks out reach the limit", {Out, Out, Out, Out, Out, Out, Out, Out}, "25%"},
        {"beyond the lower limit", {Out, Out, Out, Out, Out, Out, Out, Out, Out, Out}, "25%"},
        {"wheel up", {WheelUp}, "110%"},
        {"wheel up twice", {WheelUp, WheelUp}, "121%"},
        {"wheel down", {WheelDown}, "91%"},
        {"wheel with delta 0 zooms out", {WheelZero}, "91%"},
        {"wheel up and down", {WheelUp, WheelDown}, "100%"},
        {"reset", {In, In, WheelUp, Reset}, "100%"},
    };
    for (const auto& c : cases) {
        PreviewPane pane;
        for (Input in : c.inputs) {
            PreviewReaction r;
            switch (in) {
            case In: r = pane.ZoomInClick(kPicture, 0); break;
            case Out: r = pane.ZoomOutClick(kPicture, 0); break;
            case WheelUp: r = pane.Wheel(120, kPicture, 0); break;
            case WheelDown: r = pane.Wheel(-120, kPicture, 0); break;
            case WheelZero: r = pane.Wheel(0, kPicture, 0); break;
            case Reset: r = pane.ResetZoomClick(kPicture, 0); break;
            }
            // Holds for steps stopped by a limit as well. The inputs all come at tick 0, so the
            // 200 ms spacing of drag restarts does not apply to zooming.
            EXPECT_TRUE(r.redraw && r.zoomLabelChanged && r.debounceRestarted) << c.name;
        }
        EXPECT_EQ(pane.ZoomLabelText(), QString::fromLatin1(c.label)) << c.name;
        EXPECT_GE(pane.ZoomFactor(), kPreviewZoomMin) << c.name;
        EXPECT_LE(pane.ZoomFactor(), kPreviewZoomMax) << c.name;
    }
    // Wheel steps of delta 1 and above zoom in; the wheel is always handled but does
    // nothing without a result picture.
    PreviewPane pane;
    // The sign of the delta picks the direction and its size is ignored: 1 gives the same 110 % as
    // 120.
    EXPECT_TRUE(pane.Wheel(1, kPicture, 0).handled);
    EXPECT_EQ(pane.ZoomLabelText(), QStringLiteral("110%"));
    const PreviewReaction none = pane.Wheel(120, QSize(), 0);
    EXPECT_TRUE(none.handled);
    EXPECT_FALSE(none.redraw);
    EXPECT_EQ(pane.ZoomLabelText(), QStringLiteral("110%"));
}

TEST(PreviewPane, ZoomingKeepsTheTopLeftCornerWithinTheClamps) {
    PreviewPane pane = PaneAt(700, 500);
    pane.ZoomInClick(kPicture, 0);  // extent 187.5: the corner stays
    EXPECT_EQ(pane.StartX(), 700);
    EXPECT_EQ(pane.StartY(), 500);
    // Back to zoom 1 first, since a click out from 120 % would only return to 100 % and never
    // reach an extent of 270.
    pane.ResetZoomClick(kPicture, 0);
    pane.ZoomOutClick(kPicture, 0);  // extent 270: 700 + 270 and 500 + 270 still fit
    EXPECT_EQ(pane.StartX(), 700);
    EXPECT_EQ(pane.StartY(), 500);
    pane.ZoomOutClick(kPicture, 0);  // extent 324: pushed back inside
    // Two clicks out give a zoom of 0.694 and an extent of 324, so the start is held at 1000 - 324
    // = 676 and 800 - 324 = 476.
    EXPECT_EQ(pane.StartX(), 676);
    EXPECT_EQ(pane.StartY(), 476);
    // Without a picture the zoom still changes, and no start is clamped.
    PreviewPane none = PaneAt(5000, 5000);
    none.ZoomOutClick(QSize(), 0);
    EXPECT_EQ(none.StartX(), 5000);
    EXPECT_EQ(none.ZoomLabelText(), QStringLiteral("83%"));
}

TEST(PreviewPane, EveryZoomChangeRestartsTheDebounce) {
    PreviewPane pane;
    pane.ZoomInClick(kPicture, 100);
    EXPECT_EQ(pane.Debounce().DueAtMs(), 1100);
    pane.Wheel(120, kPicture, 700);  // postpones it
    EXPECT_FALSE(pane.Debounce().Due(1100));
    EXPECT_TRUE(pane.Debounce().Due(1700));
    // Stops the timer, so the restart checked below can only come from the reset at 2000.
    pane.DebounceFired(false, true, 300);
    pane.ResetZoomClick(kPicture, 2000);
    EXPECT_TRUE(pane.Debounce().Running());
    EXPECT_EQ(pane.Debounce().DueAtMs(), 3000);
}

// Effect 0 counts as selected and -1 as none. The debounce stops even when no preview starts, so a
// refused one is not retried until something restarts it.
TEST(PreviewPane, TheDebounceStartsAPreviewOnlyForASelectedEffectOnAPicture) {
    const struct {
        bool brushApplying, hasResult;
        int effect;
        bool starts;
    } cases[] = {
        {false, true, 300, true},
        {false, true, 0, true},
        {true, true, 300, false},
        {false, false, 300, false},
        {false, true, -1, false},
    };
    for (const auto& c : cases) {
        PreviewPane pane;
        // Sets the debounce running, without which the last check of the loop would prove nothing.
        pane.ZoomInClick(kPicture, 0);
        const PreviewReaction r = pane.DebounceFired(c.brushApplying, c.hasResult, c.effect);
        EXPECT_EQ(r.bumpGeneration, c.starts) << c.brushApplying << c.hasResult << c.effect;
        EXPECT_EQ(r.startUpdateTimer, c.starts) << c.brushApplying << c.hasResult << c.effect;
        EXPECT_FALSE(r.redraw);
        EXPECT_FALSE(pane.Debounce().Running());
    }
}

// A timer that was never started is not due at any tick tried. Restart replaces the due time
// instead of adding to it: 600 moves it from 1100 to 1600, and the due tick itself counts.
TEST(PreviewPane, DebounceTimerFiresOnceTheIntervalPassedSinceTheLastRestart) {
    PreviewDebounce timer;
    EXPECT_FALSE(timer.Due(1'000'000));
    timer.Restart(100);
    EXPECT_FALSE(timer.Due(1099));
    EXPECT_TRUE(timer.Due(1100));
    timer.Restart(600);
    EXPECT_FALSE(timer.Due(1100));
    EXPECT_TRUE(timer.Due(1600));
    timer.Stop();
    EXPECT_FALSE(timer.Due(5000));
}

// The ring is centred on the label: 87.5 + 50 / 2 and 104 + 17 / 2 both give 112.5. Each percent
// sweeps 3.6 degrees, and at 0, 100 or beyond there is no ring at all.
TEST(PreviewPane, TheProgressRingShowsOnlyBetween0And100Percent) {
    const QRectF label(87.5, 104, 50, 17);  // the centred 50 x 17 label of a 225 pane
    const struct {
        int percent;
        bool shown;
        double sweep;
    } cases[] = {{-1, false, 0}, {0, false, 0}, {1, true, 3.6}, {25, true, 90}, {50, true, 180}, {99, true, 356.4},
                 {100, false, 0}, {101, false, 0}};
    for (const auto& c : cases) {
        const auto ring = PreviewProgressRing(label, c.percent);
        ASSERT_EQ(ring.has_value(), c.shown) << c.percent;
        if (!ring) continue;
        EXPECT_EQ(ring->centre, QPointF(112.5, 112.5)) << c.percent;
        EXPECT_DOUBLE_EQ(ring->radius, 18.5) << c.percent;
        EXPECT_DOUBLE_EQ(ring->startDegrees, -90) << c.percent;
        EXPECT_NEAR(ring->sweepDegrees, c.sweep, 1e-9) << c.percent;
    }
}
