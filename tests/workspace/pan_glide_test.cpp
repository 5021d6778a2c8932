/*
 * Takes the canvas view through a whole pan: StartPan is the press, PanStep moves the picture with
 * the pointer, and EndPan releases it and may start a glide that PanInertiaTick carries on.
 * ViewRig holds the view and a clock set by hand, so `now` has to be set before the call that
 * reads it. LayOut puts a picture at a given offset; without one there is nothing to pan. The last
 * tests cover RecenterView and the divider that moves with the picture.
 */
#include "workspace/canvas_view.h"

#include "canvas_view_fixture.h"

#include <gtest/gtest.h>

using namespace tq;

TEST(PanGlide, ThePictureFollowsThePointer) {
    ViewRig rig;
    rig.LayOut({400, 200}, {100, 100});
    ASSERT_TRUE(rig.view.StartPan({10, 10}));
    EXPECT_TRUE(rig.view.IsPanning());
    rig.now = 10;
    // The offset is the laid-out one plus the pointer's way since the press: (100, 100) + (5, 20),
    // and after the next step (100, 100) + (-5, 15).
    rig.view.PanStep({15, 30}, true);
    EXPECT_TRUE(PointNear(rig.view.FPanOffset, {105, 120}));
    rig.now = 20;
    rig.view.PanStep({5, 25}, true);
    EXPECT_TRUE(PointNear(rig.view.FPanOffset, {95, 115}));
    EXPECT_EQ(rig.repaints, 2);
    EXPECT_EQ(rig.brushUpdates, 0);
    // The scroll position never moves.
    EXPECT_TRUE(PointNear(rig.view.ViewportPos(), {0, 0}));
}

TEST(PanGlide, NoPanWithoutPicture) {
    ViewRig rig;
    EXPECT_FALSE(rig.view.StartPan({10, 10}));
    EXPECT_FALSE(rig.view.IsPanning());
}

TEST(PanGlide, ReleaseStartsAGlideOnlyWhenThePointerWasMoving) {
    const struct {
        const char* name;
        QPointF moveTo;     // one step 100 ms after the press at (0, 0)
        double releaseMs;   // release at the same place
        bool glides;
    } cases[] = {
        {"moving", {50, 0}, 100, true},
        {"exactly 0.05 units/ms", {5, 0}, 100, true},
        {"just under 0.05 units/ms", {4.9, 0}, 100, false},
        {"rested 351 ms", {50, 0}, 451, false},
        {"rested 350 ms", {500, 0}, 450, true},
    };
    // 5 units in 100 ms are just enough, 4.9 units give 0.049 and are not. In the last two cases
    // the pointer rests after its step at 100 ms: a release at 451 comes 351 ms later, too late,
    // while one at 450 still counts, with 500 / 450 = 1.1 units/ms.
    for (const auto& c : cases) {
        ViewRig rig;
        rig.LayOut({400, 200}, {100, 100});
        rig.view.StartPan({0, 0});
        rig.now = 100;
        rig.view.PanStep(c.moveTo, true);
        rig.now = c.releaseMs;
        rig.view.EndPan(c.moveTo);
        EXPECT_FALSE(rig.view.IsPanning()) << c.name;
        EXPECT_EQ(rig.view.PanGlideRunning(), c.glides) << c.name;
    }
}

TEST(PanGlide, AFastFlickGlidesAsIfAt15) {
    // The canvas is wide enough for the picture to stay on it up to 900, so that only the time
    // ends this glide.
    ViewRig rig(QSizeF(4000, 600));
    rig.LayOut({400, 200}, {100, 100});
    rig.view.StartPan({0, 0});
    rig.now = 100;
    rig.view.EndPan({300, 0});  // 3 units/ms, taken in the release itself
    EXPECT_TRUE(PointNear(rig.view.FPanOffset, {400, 100}));
    ASSERT_TRUE(rig.view.PanGlideRunning());
    const struct {
        double atMs;  // after the release
        double x;
        bool running;
    } ticks[] = {
        {15, 400 + 1500 * (1 - 0.985 * 0.985 * 0.985) / 3, true},
        {500, 400 + 437.5, true},
        {999, 400 + 1500 * (1 - 0.001 * 0.001 * 0.001) / 3, true},
        {1000, 900, false},
    };
    // The position depends on the time since the release, not on the number of ticks, so the
    // uneven gaps do no harm. At 999 ms the picture is 0.0000005 units short of 900 and still
    // gliding.
    for (const auto& t : ticks) {
        rig.now = 100 + t.atMs;
        rig.view.PanInertiaTick();
        EXPECT_NEAR(rig.view.FPanOffset.x(), t.x, 1e-9) << t.atMs;
        EXPECT_DOUBLE_EQ(rig.view.FPanOffset.y(), 100.0) << t.atMs;
        EXPECT_EQ(rig.view.PanGlideRunning(), t.running) << t.atMs;
    }
}

TEST(PanGlide, AGlideStopsWhenThePictureLeavesTheCanvas) {
    ViewRig rig(QSizeF(800, 600));
    rig.LayOut({100, 100}, {550, 250});
    rig.view.StartPan({0, 0});
    rig.now = 100;
    rig.view.PanStep({150, 0}, true);  // 1.5 units/ms; picture at 700
    rig.view.EndPan({150, 0});
    ASSERT_TRUE(rig.view.PanGlideRunning());
    rig.now = 150;  // 1500 × (1 − 0.95³) / 3 = 71.3125: still on the canvas
    rig.view.PanInertiaTick();
    EXPECT_NEAR(rig.view.FPanOffset.x(), 771.3125, 1e-9);
    EXPECT_TRUE(rig.view.PanGlideRunning());
    rig.now = 200;  // 135.5: the picture starts at 835.5, past the canvas's 800
    rig.view.PanInertiaTick();
    // The tick that takes the picture off the canvas still moves it; the glide ends with the
    // offset there.
    EXPECT_NEAR(rig.view.FPanOffset.x(), 835.5, 1e-9);
    EXPECT_FALSE(rig.view.PanGlideRunning());
}

TEST(PanGlide, AMoveWithTheButtonUpEndsThePanWithoutGlide) {
    ViewRig rig;
    rig.LayOut({400, 200}, {100, 100});
    rig.view.StartPan({0, 0});
    rig.now = 10;
    rig.view.PanStep({40, 0}, true);
    rig.now = 20;
    // The step with the button up is not applied: the offset stays at 100 + 40, although 40 units
    // in 10 ms would be fast enough for a glide.
    rig.view.PanStep({80, 0}, false);
    EXPECT_FALSE(rig.view.IsPanning());
    EXPECT_FALSE(rig.view.PanGlideRunning());
    EXPECT_TRUE(PointNear(rig.view.FPanOffset, {140, 100}));
    // A later release does nothing more.
    rig.view.EndPan({90, 0});
    EXPECT_TRUE(PointNear(rig.view.FPanOffset, {140, 100}));
    EXPECT_FALSE(rig.view.PanGlideRunning());
}

TEST(PanGlide, ANewPressStopsTheGlide) {
    ViewRig rig;
    rig.LayOut({400, 200}, {100, 100});
    rig.view.StartPan({0, 0});
    rig.now = 10;
    rig.view.EndPan({10, 0});
    ASSERT_TRUE(rig.view.PanGlideRunning());
    rig.view.StartPan({5, 5});
    EXPECT_FALSE(rig.view.PanGlideRunning());
}

TEST(PanGlide, TheDividerMovesWithThePictureAndStaysOnIt) {
    ViewRig rig(QSizeF(800, 600));
    rig.LayOut({400, 200}, {100, 100});
    rig.view.ToggleSplitView();  // divider at 300
    rig.view.StartPan({0, 0});
    rig.now = 10;
    rig.view.PanStep({50, 0}, true);
    EXPECT_DOUBLE_EQ(rig.view.FDividerX, 350.0);
    rig.now = 20;
    rig.view.PanStep({-350, 0}, true);  // picture -250..150: the divider at -50 waits at 0
    EXPECT_DOUBLE_EQ(rig.view.FDividerX, 0.0);
    // The bar is 3 units wide and centred on the divider, and as high as the picture, from 100 to
    // 300.
    EXPECT_TRUE(RectNear(rig.view.Splitter().Bounds, {-1.5, 100, 3, 200}));
    // The glide carries it along too.
    rig.view.EndPan({-350, 0});
    ASSERT_TRUE(rig.view.PanGlideRunning());
    rig.now = 520;
    rig.view.PanInertiaTick();
    // 40 units/ms cut to 1.5: 437.5 to the left; the picture is off the canvas.
    EXPECT_NEAR(rig.view.FPanOffset.x(), -250 - 437.5, 1e-9);
    EXPECT_FALSE(rig.view.Splitter().Visible);
    EXPECT_FALSE(rig.view.PanGlideRunning());
}

TEST(PanGlide, RecentreBringsThePictureToTheViewportCentre) {
    const struct {
        const char* name;
        QSize picture;
        QPointF pan;
        QPointF viewportPos;
        QPointF want;
    } cases[] = {
        {"smaller than the viewport", {200, 100}, {0, 0}, {0, 0}, {300, 250}},
        {"larger: its middle shows", {1000, 800}, {37, -12}, {0, 0}, {-100, -100}},
        {"scrolled viewport", {1000, 800}, {0, 0}, {100, 100}, {0, 0}},
    };
    // The wanted offset is the viewport position plus half the free space on each axis: (800 -
    // 200) / 2 = 300. A larger picture makes that half negative, (800 - 1000) / 2 = -100, and a
    // scroll of 100 brings it to 0. The old pan plays no part.
    for (const auto& c : cases) {
        ViewRig rig(QSizeF(800, 600));
        rig.LayOut(c.picture, c.pan);
        rig.view.SetViewportPos(c.viewportPos);
        rig.view.RecenterView();
        EXPECT_TRUE(PointNear(rig.view.FPanOffset, c.want)) << c.name;
        EXPECT_EQ(rig.brushUpdates, 1) << c.name;
    }
}

TEST(PanGlide, RecentreLaysOutAPictureOfChangedSizeAndMovesTheDivider) {
    ViewRig rig(QSizeF(800, 600));
    rig.LayOut({400, 200}, {0, 0});
    rig.view.ToggleSplitView();  // divider at 200
    rig.view.SetViewportPos({0, 0});
    rig.view.RecenterView();     // picture moves by (200, 200)
    EXPECT_DOUBLE_EQ(rig.view.FDividerX, 400.0);
    // A new picture of another size is shown centred; recentring keeps it there.
    rig.view.SetPictures(QSize(100, 100), QSize(100, 100));
    rig.view.RecenterView();
    EXPECT_TRUE(PointNear(rig.view.FPanOffset, {350, 250}));
    // The layout size has to follow the new picture: with the old 400 x 200 the offset would come
    // out as (200, 200).
    EXPECT_EQ(rig.view.FLayoutImgW, 100);
    EXPECT_EQ(rig.view.FLayoutImgH, 100);
}
