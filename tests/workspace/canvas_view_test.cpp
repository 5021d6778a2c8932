/*
 * Checks the layout geometry of the canvas view: where the picture lies, how points convert
 * between picture, canvas and viewport, and what fitting, full size and resizing do to zoom, pan,
 * paint box, scroll position and divider. The pan offset is in canvas coordinates and holds as
 * long as the recorded layout size matches the picture; otherwise the picture is shown centred in
 * the viewport. Most expected values come from an 800 × 600 viewport. The cases in a table each
 * build a new view, so nothing carries over between them.
 */
#include "workspace/canvas_view.h"

#include "canvas_view_fixture.h"

#include <gtest/gtest.h>

using namespace tq;

TEST(CanvasView, StartsAtFullSizeWithTheDividerMidViewport) {
    ViewRig rig(QSizeF(800, 600));
    EXPECT_DOUBLE_EQ(rig.view.FZoomFactor, 1.0);
    EXPECT_TRUE(PointNear(rig.view.FPanOffset, {0, 0}));
    EXPECT_DOUBLE_EQ(rig.view.FDividerX, 400.0);
    EXPECT_EQ(rig.view.ZoomLabel, QString("100%"));
    EXPECT_FALSE(rig.view.SplitView());
    EXPECT_FALSE(rig.view.Splitter().Visible);
    EXPECT_TRUE(rig.view.ImageScreenRect().isEmpty());
}

// With a matching layout size the rectangle is the pan offset plus the zoomed size. One pixel of
// difference (201 against 200) is enough to ignore the pan: 200 × 100 at zoom 2 is 400 × 200,
// centred at ((800 - 400) / 2, (600 - 200) / 2) = (200, 200). In a scrolled viewport the scroll
// position is added to the centred place.
TEST(CanvasView, PictureRectangleFollowsPanAndZoomOrIsCentredWhenTheSizeChanged) {
    const struct {
        const char* name;
        QSize picture;
        QSize laidOut;
        QPointF pan;
        double zoom;
        QPointF viewportPos;
        QRectF want;
    } cases[] = {
        {"laid out", {100, 50}, {100, 50}, {10, 20}, 2.0, {0, 0}, {10, 20, 200, 100}},
        {"laid out, off to the left", {100, 50}, {100, 50}, {-70, 5}, 0.5, {0, 0}, {-70, 5, 50, 25}},
        {"never laid out: centred in the viewport", {200, 100}, {0, 0}, {10, 20}, 1.0, {0, 0}, {300, 250, 200, 100}},
        {"width changed: centred", {200, 100}, {201, 100}, {10, 20}, 2.0, {0, 0}, {200, 200, 400, 200}},
        {"centred in the scrolled viewport", {2000, 1000}, {10, 10}, {0, 0}, 1.0, {50, 30},
         {50 - 600, 30 - 200, 2000, 1000}},
    };
    for (const auto& c : cases) {
        ViewRig rig;
        rig.view.SetPictures(c.picture, c.picture);
        rig.view.FZoomFactor = c.zoom;
        rig.view.FPanOffset = c.pan;
        rig.view.FLayoutImgW = c.laidOut.width();
        rig.view.FLayoutImgH = c.laidOut.height();
        rig.view.SetViewportPos(c.viewportPos);
        EXPECT_TRUE(RectNear(rig.view.ImageScreenRect(), c.want)) << c.name;
        EXPECT_TRUE(PointNear(rig.view.ImageOrigin(), c.want.topLeft())) << c.name;
    }
}

// The rectangle is empty here, so the origin can't be taken from it and falls back to the pan
// offset.
TEST(CanvasView, WithoutPictureTheOriginIsThePanOffset) {
    ViewRig rig;
    rig.view.FPanOffset = {12, 34};
    EXPECT_TRUE(rig.view.ImageScreenRect().isEmpty());
    EXPECT_TRUE(PointNear(rig.view.ImageOrigin(), {12, 34}));
}

// Half the size difference is the offset, after zooming: a 300 × 300 source at zoom 2 is 600 × 600
// over a result of 400 × 200, so it starts at (-100, -200).
TEST(CanvasView, SourceIsCentredOnTheResultAtItsOwnSize) {
    const struct {
        const char* name;
        QSize result;
        std::optional<QSize> source;
        double zoom;
        QRectF want;
    } cases[] = {
        {"smaller source", {200, 100}, QSize(100, 60), 1.0, {50, 20, 100, 60}},
        {"larger source, zoomed", {200, 100}, QSize(300, 300), 2.0, {-100, -200, 600, 600}},
        {"no source: the result's rectangle", {200, 100}, std::nullopt, 2.0, {0, 0, 400, 200}},
    };
    for (const auto& c : cases) {
        ViewRig rig;
        rig.view.SetPictures(c.result, c.source);
        rig.view.FZoomFactor = c.zoom;
        rig.view.FLayoutImgW = c.result.width();
        rig.view.FLayoutImgH = c.result.height();
        EXPECT_TRUE(RectNear(rig.view.SourceScreenRect(), c.want)) << c.name;
    }
}

// Canvas = pan + picture point × zoom, so (5, 5) gives (10 + 10, 20 + 10) = (20, 30). Points
// outside the picture convert as well and are not clamped.
TEST(CanvasView, PicturePointsMapToCanvasAndBack) {
    ViewRig rig;
    rig.LayOut({100, 100}, {10, 20}, 2.0);
    rig.view.SetViewportPos({0, 0});
    const struct {
        QPointF picture, canvas;
    } cases[] = {
        {{0, 0}, {10, 20}}, {{5, 5}, {20, 30}}, {{100, 100}, {210, 220}}, {{-5, 2.5}, {0, 25}},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(PointNear(rig.view.PictureToCanvas(c.picture), c.canvas));
        EXPECT_TRUE(PointNear(rig.view.CanvasToPicture(c.canvas), c.picture));
    }
    // Viewport coordinates are canvas coordinates less the scroll position: (50 - 40, 50 - 15) =
    // (10, 35).
    rig.view.SetViewportPos({40, 15});
    EXPECT_TRUE(PointNear(rig.view.CanvasToViewport({50, 50}), {10, 35}));
    EXPECT_TRUE(PointNear(rig.view.ViewportToCanvas({10, 35}), {50, 50}));
}

// The zoom is the smaller of viewport width / picture width and viewport height / picture height,
// held between 0.1 and 10. For 20000 × 100 the ratio 0.04 is raised to 0.1, so the picture is 2000
// wide, overhangs the viewport by 600 on either side and widens the paint box.
TEST(CanvasView, FitScalesIntoTheViewportWithinLimitsAndCentres) {
    const struct {
        const char* name;
        QSize picture;
        double zoom;
        QPointF pan;
        QSizeF paintBox;
        const char* label;
    } cases[] = {
        {"wide", {1600, 600}, 0.5, {0, 150}, {800, 600}, "50%"},
        {"same shape, small", {400, 300}, 2.0, {0, 0}, {800, 600}, "200%"},
        {"tall", {400, 600}, 1.0, {200, 0}, {800, 600}, "100%"},
        {"fractional", {300, 200}, 8.0 / 3.0, {0, (600 - 1600.0 / 3.0) / 2}, {800, 600}, "267%"},
        {"very wide: 10 % at least", {20000, 100}, 0.1, {-600, 295}, {2000, 600}, "10%"},
        {"tiny: 1000 % at most", {10, 10}, 10.0, {350, 250}, {800, 600}, "1000%"},
    };
    for (const auto& c : cases) {
        ViewRig rig(QSizeF(800, 600));
        rig.view.SetPictures(c.picture, c.picture);
        rig.view.CalculateBestFitAndCenter();
        EXPECT_NEAR(rig.view.FZoomFactor, c.zoom, 1e-12) << c.name;
        EXPECT_TRUE(PointNear(rig.view.FPanOffset, c.pan, 1e-9)) << c.name;
        EXPECT_EQ(rig.view.PaintBoxSize(), c.paintBox) << c.name;
        EXPECT_EQ(rig.view.ZoomLabel, QString(c.label)) << c.name;
        // Laid out for this picture: the rectangle is where the pan offset says.
        EXPECT_TRUE(PointNear(rig.view.ImageScreenRect().topLeft(), c.pan, 1e-9)) << c.name;
        // One call gives one repaint and one brush update, although zoom, pan and paint box all
        // change.
        EXPECT_EQ(rig.repaints, 1) << c.name;
        EXPECT_EQ(rig.brushUpdates, 1) << c.name;
    }
}

// The paint box becomes 1000 × 600, so an 800 × 600 viewport can scroll by at most (200, 0) and
// the old position (500, 50) is cut to that. The pan is centred on the viewport's size: (800 -
// 1000) / 2 = -100.
TEST(CanvasView, FullSizeCentresInTheViewportAndClampsTheScrollPosition) {
    ViewRig rig(QSizeF(800, 600));
    rig.view.SetPictures(QSize(1000, 400), QSize(1000, 400));
    rig.view.FZoomFactor = 3.0;
    rig.view.SetViewportPos({500, 50});
    rig.view.FullSizeAndCenter();
    EXPECT_DOUBLE_EQ(rig.view.FZoomFactor, 1.0);
    EXPECT_TRUE(PointNear(rig.view.FPanOffset, {-100, 100}));
    EXPECT_EQ(rig.view.PaintBoxSize(), QSizeF(1000, 600));
    EXPECT_TRUE(PointNear(rig.view.ViewportPos(), {200, 0}));
    EXPECT_EQ(rig.view.ZoomLabel, QString("100%"));
    EXPECT_EQ(rig.brushUpdates, 1);
}

// The result alone is enough for these two, unlike the zoom steps, which need the source as well.
TEST(CanvasView, FitAndFullSizeWorkWithoutSourcePicture) {
    ViewRig rig(QSizeF(800, 600));
    rig.view.SetPictures(QSize(400, 300), std::nullopt);
    rig.view.CalculateBestFitAndCenter();
    EXPECT_DOUBLE_EQ(rig.view.FZoomFactor, 2.0);
    rig.view.FullSizeAndCenter();
    EXPECT_DOUBLE_EQ(rig.view.FZoomFactor, 1.0);
    EXPECT_TRUE(PointNear(rig.view.FPanOffset, {200, 150}));
}

TEST(CanvasView, CentringUsesThePaintBoxNotTheViewport) {
    ViewRig rig(QSizeF(800, 600));
    rig.view.SetPictures(QSize(1000, 400), QSize(1000, 400));
    rig.view.FullSizeAndCenter();  // paint box 1000 × 600
    // Moves the picture off its place so that the centring has something to do. In the 1000 wide
    // paint box the picture starts at x = 0; centring in the viewport would give -100.
    rig.view.FPanOffset = {5, 5};
    rig.view.CenterImageInPaintBox();
    EXPECT_TRUE(PointNear(rig.view.FPanOffset, {0, 100}));
    EXPECT_DOUBLE_EQ(rig.view.FZoomFactor, 1.0);
}

// The zoomed size is cut to whole pixels, not rounded: 333 × 1.5 = 499.5 gives 499. Each side is
// then at least the viewport's, so the height becomes 600.
TEST(CanvasView, PaintBoxCoversViewportAndWholeZoomedPixels) {
    const struct {
        QSize picture;
        double zoom;
        QSizeF viewport;
        QSizeF want;
    } cases[] = {
        {{333, 333}, 1.5, {400, 600}, {499, 600}},
        {{100, 100}, 1.0, {400, 600}, {400, 600}},
        {{5000, 3000}, 0.25, {800, 600}, {1250, 750}},
    };
    for (const auto& c : cases) {
        ViewRig rig(c.viewport);
        rig.view.SetPictures(c.picture, c.picture);
        rig.view.FZoomFactor = c.zoom;
        rig.view.UpdatePaintBoxSize();
        EXPECT_EQ(rig.view.PaintBoxSize(), c.want);
    }
    ViewRig none;
    none.view.UpdatePaintBoxSize();
    EXPECT_EQ(none.view.PaintBoxSize(), QSizeF(800, 600));
}

TEST(CanvasView, RefitAfterResizeFitsAndKeepsTheDividerOnThePicture) {
    ViewRig rig(QSizeF(800, 600));
    rig.LayOut({400, 300}, {200, 150});
    rig.view.ToggleSplitView();
    // The new size must be set before the refit, which reads it: the zoom becomes 300 / 400 = 0.75
    // and the height 225, so the pan is (600 - 225) / 2 = 187.5 down.
    rig.view.SetViewportSize(QSizeF(300, 600));
    rig.view.RefitAfterResize();
    EXPECT_DOUBLE_EQ(rig.view.FZoomFactor, 0.75);
    EXPECT_TRUE(PointNear(rig.view.FPanOffset, {0, 187.5}));
    EXPECT_EQ(rig.view.PaintBoxSize(), QSizeF(300, 600));
    // The divider was at 400, the picture's old centre; the refitted picture ends at 300.
    EXPECT_DOUBLE_EQ(rig.view.FDividerX, 300.0);
    EXPECT_TRUE(rig.view.Splitter().Visible);
}
