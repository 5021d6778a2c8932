/*
 * Drives the split view's divider through a ViewRig, which lays out a picture at a given pan and
 * counts repaints. Two measures work together: the track, which is the displayed picture cut to
 * the viewport and limits where the divider may stand, and the fraction, which is taken over the
 * whole displayed width, hidden parts included. Some tests write the view's fields directly, so
 * the new values take effect with the next call that reads them.
 */
#include "workspace/canvas_view.h"

#include "canvas_view_fixture.h"

#include <gtest/gtest.h>

using namespace tq;

// The viewport is 800 by 600. A picture 1000 wide at -600 reaches to 400, so its track is 0 to
// 400. The track is in the picture's coordinates, not the viewport's: scrolled to (100, 300), it
// starts there. Touching an edge without overlap counts as out of view.
TEST(SplitDivider, TrackIsThePictureWithinTheViewport) {
    const struct {
        const char* name;
        QSize picture;
        QPointF pan;
        QPointF viewportPos;
        QRectF want;  // empty: no track
    } cases[] = {
        {"picture inside", {400, 200}, {100, 100}, {0, 0}, {100, 100, 400, 200}},
        {"wider than the viewport", {1000, 400}, {-100, 100}, {0, 0}, {0, 100, 800, 400}},
        {"only its right part visible", {1000, 400}, {-600, 50}, {0, 0}, {0, 50, 400, 400}},
        {"bottom cut off", {400, 400}, {100, 400}, {0, 0}, {100, 400, 400, 200}},
        {"in a scrolled viewport", {1000, 1000}, {0, 0}, {100, 300}, {100, 300, 800, 600}},
        {"right of the viewport", {400, 200}, {900, 0}, {0, 0}, {}},
        {"just touching the edge", {400, 200}, {800, 0}, {0, 0}, {}},
        {"above the viewport", {400, 200}, {0, -200}, {0, 0}, {}},
    };
    for (const auto& c : cases) {
        ViewRig rig;
        rig.LayOut(c.picture, c.pan);
        rig.view.SetViewportPos(c.viewportPos);
        const QRectF t = rig.view.DividerTrack();
        if (c.want.isEmpty())
            EXPECT_TRUE(t.isEmpty()) << c.name;
        else
            EXPECT_TRUE(RectNear(t, c.want)) << c.name;
    }
    ViewRig none;
    EXPECT_TRUE(none.view.DividerTrack().isEmpty());
}

// The picture spans 100 to 500, so 200 gives (200 - 100) / 400 = 0.25, and 600 would give 1.25 but
// is limited to 1.
TEST(SplitDivider, FractionOfTheDisplayedPictureWidth) {
    const struct {
        double dividerX, want;
    } cases[] = {
        {200, 0.25}, {100, 0.0}, {500, 1.0}, {50, 0.0}, {600, 1.0}, {300, 0.5},
    };
    for (const auto& c : cases) {
        ViewRig rig;
        rig.LayOut({400, 100}, {100, 0});
        rig.view.FDividerX = c.dividerX;
        EXPECT_DOUBLE_EQ(rig.view.CaptureDividerFrac(), c.want) << c.dividerX;
    }
    // A width of zero leaves nothing to divide by; the answer is the middle, the same as without a
    // picture.
    ViewRig zeroWidth;
    zeroWidth.LayOut({0, 100}, {100, 0});
    zeroWidth.view.FDividerX = 250;
    EXPECT_DOUBLE_EQ(zeroWidth.view.CaptureDividerFrac(), 0.5);
    ViewRig none;
    EXPECT_DOUBLE_EQ(none.view.CaptureDividerFrac(), 0.5);
}

TEST(SplitDivider, ToggleCentresShowsAndHides) {
    ViewRig rig;
    rig.LayOut({400, 200}, {100, 100});
    rig.view.FDividerX = 123;
    rig.view.ToggleSplitView();
    EXPECT_TRUE(rig.view.SplitView());
    EXPECT_DOUBLE_EQ(rig.view.FDividerX, 300.0);
    EXPECT_TRUE(rig.view.Splitter().Visible);
    // The bar is 3 wide and centred on the divider, 300 - 1.5 = 298.5, and as high as the track.
    EXPECT_TRUE(RectNear(rig.view.Splitter().Bounds, {298.5, 100, 3, 200}));
    EXPECT_GE(rig.repaints, 1);

    rig.view.SetDividerX(150);
    rig.view.ToggleSplitView();
    EXPECT_FALSE(rig.view.SplitView());
    EXPECT_FALSE(rig.view.Splitter().Visible);
    // Switching off keeps the position, but the next switching on discards it and centres again.
    EXPECT_DOUBLE_EQ(rig.view.FDividerX, 150.0);

    rig.view.ToggleSplitView();
    EXPECT_DOUBLE_EQ(rig.view.FDividerX, 300.0);
}

TEST(SplitDivider, ToggleWithoutPictureDoesNothing) {
    ViewRig rig;
    rig.view.ToggleSplitView();
    EXPECT_FALSE(rig.view.SplitView());
    EXPECT_FALSE(rig.view.Splitter().Visible);
    EXPECT_EQ(rig.repaints, 0);
}

TEST(SplitDivider, DragStopsAtTheVisibleEdgesOfThePicture) {
    const struct {
        const char* name;
        QPointF pan;
        double dragTo;
        double want;
        QRectF bar;
    } cases[] = {
        {"inside", {100, 100}, 250, 250, {248.5, 100, 3, 200}},
        {"beyond the right edge", {100, 100}, 1000, 500, {498.5, 100, 3, 200}},
        {"beyond the left edge", {100, 100}, -40, 100, {98.5, 100, 3, 200}},
        {"picture cut by the viewport's left edge", {-300, 100}, -100, 0, {-1.5, 100, 3, 200}},
        {"picture cut at the bottom: the bar spans the visible part", {100, 500}, 300, 300, {298.5, 500, 3, 100}},
    };
    for (const auto& c : cases) {
        ViewRig rig;
        rig.LayOut({400, 200}, c.pan);
        rig.view.ToggleSplitView();
        rig.view.BeginDividerDrag();
        // Counted after the toggle and the start of the drag, so that only the one repaint of
        // SetDividerX is measured.
        const int before = rig.repaints;
        rig.view.SetDividerX(c.dragTo);
        EXPECT_DOUBLE_EQ(rig.view.FDividerX, c.want) << c.name;
        EXPECT_TRUE(rig.view.Splitter().Visible) << c.name;
        EXPECT_TRUE(RectNear(rig.view.Splitter().Bounds, c.bar)) << c.name;
        EXPECT_EQ(rig.repaints, before + 1) << c.name;
        rig.view.EndDividerDrag();
        EXPECT_FALSE(rig.view.DividerDragging());
    }
}

// With an empty track there is no range to clamp to: the bar is hidden and the position stays as
// it was, although 1000 lies beyond the viewport.
TEST(SplitDivider, HiddenWhenThePictureIsOutOfViewAndPositionKept) {
    ViewRig rig;
    rig.LayOut({400, 200}, {100, 100});
    rig.view.ToggleSplitView();
    rig.view.FPanOffset = {900, 100};
    rig.view.FDividerX = 1000;
    rig.view.UpdateDivider();
    EXPECT_FALSE(rig.view.Splitter().Visible);
    EXPECT_DOUBLE_EQ(rig.view.FDividerX, 1000.0);
}

TEST(SplitDivider, RestoringAFractionPlacesItOnTheCurrentPicture) {
    ViewRig rig;
    rig.LayOut({400, 200}, {100, 100});
    rig.view.SetSplitView(true);
    // 100 + 0.75 * 400 = 400. At zoom 2 below, the same fraction is 100 + 0.75 * 800 = 700.
    rig.view.RestoreDividerFrac(0.75);
    EXPECT_DOUBLE_EQ(rig.view.FDividerX, 400.0);
    rig.view.FZoomFactor = 2.0;  // 800 wide from 100: only 100..800 visible
    rig.view.RestoreDividerFrac(0.75);
    EXPECT_DOUBLE_EQ(rig.view.FDividerX, 700.0);
    rig.view.RestoreDividerFrac(1.0);
    EXPECT_DOUBLE_EQ(rig.view.FDividerX, 800.0);  // 900 clamped to the viewport's edge
}

// Unlike the toggle, setting the state does not centre: 50 lies left of the picture and is only
// moved to its edge at 100.
TEST(SplitDivider, SplitViewStateShowsTheBarExactlyWhenOn) {
    ViewRig rig;
    rig.LayOut({400, 200}, {100, 100});
    rig.view.FDividerX = 50;
    rig.view.SetSplitView(true);
    EXPECT_TRUE(rig.view.Splitter().Visible);
    EXPECT_DOUBLE_EQ(rig.view.FDividerX, 100.0);
    rig.view.SetSplitView(false);
    EXPECT_FALSE(rig.view.Splitter().Visible);
}
