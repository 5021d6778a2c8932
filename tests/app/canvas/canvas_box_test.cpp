// The canvas of the real main window: wheel zoom about the pointer, the main bar's
// zoom buttons, panning and recentring, split view with its divider bar, and the
// right-button view of the source picture.
#include "main_window_test_support.h"

#include "canvas_test_support.h"

#include "app/canvas/canvas_box.h"
#include "app/canvas/canvas_pointer_tool.h"

#include <QLabel>
#include <QTimer>
#include <QToolButton>

namespace tq {
namespace {

using testing::Halves;
using testing::SameColour;
using testing::SendMouse;
using testing::SendWheel;
using testing::ShownAt;
using testing::WidgetPointOfPixel;

constexpr QRgb kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00;

bool Near(QPointF a, QPointF b, double eps = 1e-6) {
    return std::abs(a.x() - b.x()) <= eps && std::abs(a.y() - b.y()) <= eps;
}

// A window showing a 400 x 300 picture (red left half, blue right half) at 100 %.
class CanvasTest : public testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(files.isValid());
        // No refit after the window's own resizes while a test runs.
        ShowSettled();
        const QString path = files.filePath("halves.png");
        ASSERT_TRUE(Halves(400, 300, kRed, kBlue).save(path, "PNG"));
        ASSERT_TRUE(OpenAndWait(path));
        form->Frame().refitTimer->stop();
        canvas = form->Workspace().canvas;
        ASSERT_EQ(View().FZoomFactor, 1.0);
    }
    const CanvasView& View() const { return canvas->View(); }
    QPointF ViewportCentre() const {
        return View().ViewportPos() + QPointF(View().ViewportSize().width() / 2, View().ViewportSize().height() / 2);
    }

    QTemporaryDir files;
    CanvasBox* canvas = nullptr;
};

TEST_F(CanvasTest, TheWheelZoomsAboutThePointerAndTheGestureEnds) {
    const QPointF at = WidgetPointOfPixel(canvas, 300, 100);
    const QPointF under = View().CanvasToPicture(View().ViewportToCanvas(at));
    SendWheel(canvas, at, 120);
    EXPECT_NEAR(View().FZoomFactor, 1.12, 1e-12);
    EXPECT_TRUE(Near(View().PictureToCanvas(under), View().ViewportToCanvas(at)));
    EXPECT_EQ(form->Bar().zoomLabel->text(), "112%");
    EXPECT_TRUE(View().FZooming);
    EXPECT_TRUE(canvas->FZoomDebounceTimer->isActive());
    // The second notch of the streak: 1.15.
    SendWheel(canvas, at, 120);
    EXPECT_NEAR(View().FZoomFactor, 1.12 * 1.15, 1e-12);
    EXPECT_TRUE(Near(View().PictureToCanvas(under), View().ViewportToCanvas(at), 1e-6));
    // 60 ms after the last input the gesture ends; the point stays under the pointer.
    EXPECT_TRUE(ServeUntil([&] { return !View().FZooming; }));
    EXPECT_FALSE(canvas->FZoomCoalesceTimer->isActive());
    EXPECT_TRUE(Near(View().PictureToCanvas(under), View().ViewportToCanvas(at), 1e-6));
    // What the canvas shows there is still the picture's right half.
    EXPECT_TRUE(SameColour(ShownAt(canvas, at), kBlue));
}

TEST_F(CanvasTest, TheMainBarZoomButtonsStepAboutTheCentreAndOneToOneResets) {
    const QPointF centre = ViewportCentre();
    const QPointF under = View().CanvasToPicture(centre);
    form->Bar().zoomInButton->click();
    EXPECT_NEAR(View().FZoomFactor, 1.12, 1e-12);
    EXPECT_TRUE(Near(View().PictureToCanvas(under), centre));
    EXPECT_EQ(form->Bar().zoomLabel->text(), "112%");
    // A change of direction starts a new streak: 1.12 / 1.12.
    form->Bar().zoomOutButton->click();
    EXPECT_NEAR(View().FZoomFactor, 1.0, 1e-12);
    EXPECT_EQ(form->Bar().zoomLabel->text(), "100%");
    // The same direction again within the streak: the second step, 1.15.
    form->Bar().zoomOutButton->click();
    EXPECT_NEAR(View().FZoomFactor, 1 / 1.15, 1e-12);
    // The right button on "1:1" fits; a click gives 100 % centred.
    SendMouse(form->Bar().zoomFullButton, QEvent::MouseButtonPress, {5, 5}, Qt::RightButton, Qt::RightButton);
    const QSizeF vp = View().ViewportSize();
    EXPECT_NEAR(View().FZoomFactor, std::min(vp.width() / 400, vp.height() / 300), 1e-12);
    form->Bar().zoomFullButton->click();
    EXPECT_EQ(View().FZoomFactor, 1.0);
    EXPECT_EQ(View().ImageScreenRect(), QRectF((vp.width() - 400) / 2, (vp.height() - 300) / 2, 400, 300));
    EXPECT_EQ(form->Bar().zoomLabel->text(), "100%");
    EXPECT_EQ(form->Bar().zoomOutButton->toolTip(), "Zoom out");
    EXPECT_EQ(form->Bar().zoomFullButton->toolTip(), "100% zoom");
    EXPECT_EQ(form->Bar().zoomInButton->toolTip(), "Zoom in");
}

TEST_F(CanvasTest, ALeftDragPansTheMiddleButtonRecentres) {
    const QPointF start = WidgetPointOfPixel(canvas, 200, 150);
    const QPointF pan0 = View().FPanOffset;
    SendMouse(canvas, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(View().IsPanning());
    EXPECT_EQ(canvas->cursor().shape(), Qt::SizeAllCursor);
    SendMouse(canvas, QEvent::MouseMove, start + QPointF(40, -25), Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(Near(View().FPanOffset, pan0 + QPointF(40, -25)));
    // The picture moved with the pointer: its pixel (200, 150) is under the pointer again.
    EXPECT_TRUE(Near(WidgetPointOfPixel(canvas, 200, 150), start + QPointF(40, -25)));
    SendMouse(canvas, QEvent::MouseButtonRelease, start + QPointF(40, -25), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(View().IsPanning());
    EXPECT_NE(canvas->cursor().shape(), Qt::SizeAllCursor);
    EXPECT_EQ(canvas->FPanInertiaTimer->isActive(), View().PanGlideRunning());

    SendMouse(canvas, QEvent::MouseButtonPress, {10, 10}, Qt::MiddleButton, Qt::MiddleButton);
    EXPECT_FALSE(View().PanGlideRunning());
    EXPECT_FALSE(canvas->FPanInertiaTimer->isActive());
    EXPECT_TRUE(Near(View().ImageScreenRect().center(), ViewportCentre()));
}

TEST_F(CanvasTest, AMoveWithoutTheLeftButtonEndsThePan) {
    const QPointF start = WidgetPointOfPixel(canvas, 100, 100);
    const QPointF pan0 = View().FPanOffset;
    SendMouse(canvas, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    SendMouse(canvas, QEvent::MouseMove, start + QPointF(30, 0), Qt::NoButton, Qt::NoButton);
    EXPECT_FALSE(View().IsPanning());
    EXPECT_TRUE(Near(View().FPanOffset, pan0));
}

TEST_F(CanvasTest, SplitViewShowsTheSourceLeftOfTheDivider) {
    // The result becomes a green picture; the source stays red and blue.
    form->Host().SetCurrentImage(MakeImage(Halves(400, 300, kGreen, kGreen)));
    QToolButton* split = form->findChild<QToolButton*>("splitViewButton");
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->toolTip(), "Split view on");
    split->click();
    ASSERT_TRUE(View().SplitView());
    EXPECT_EQ(split->toolTip(), "Split view off");
    const QRectF r = View().ImageScreenRect();
    EXPECT_DOUBLE_EQ(View().FDividerX, r.center().x());
    // The bar: 3 wide, centred on the divider, over the visible picture.
    ASSERT_FALSE(form->Workspace().splitter->isHidden());
    const QPointF bar = View().CanvasToViewport(QPointF(View().FDividerX - 1.5, r.top()));
    EXPECT_EQ(form->Workspace().splitter->geometry(), QRect(int(std::lround(bar.x())), int(std::lround(bar.y())), 3, 300));
    // Left of the divider the source (red), right of it the result (green).
    EXPECT_TRUE(SameColour(ShownAt(canvas, WidgetPointOfPixel(canvas, 100, 150)), kRed));
    EXPECT_TRUE(SameColour(ShownAt(canvas, WidgetPointOfPixel(canvas, 300, 150)), kGreen));

    // Dragging the bar moves the divider; it stops at the picture's visible edge.
    const QPointF onBar(1, 10);
    SendMouse(form->Workspace().splitter, QEvent::MouseButtonPress, onBar, Qt::LeftButton, Qt::LeftButton);
    const int barLeft = form->Workspace().splitter->x();
    SendMouse(form->Workspace().splitter, QEvent::MouseMove, onBar + QPointF(-120, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(View().FDividerX, View().ViewportToCanvas(QPointF(barLeft + 1 - 120, 0)).x());
    EXPECT_TRUE(SameColour(ShownAt(canvas, WidgetPointOfPixel(canvas, 150, 150)), kGreen));
    SendMouse(form->Workspace().splitter, QEvent::MouseMove, QPointF(-5000, 10), Qt::NoButton, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(View().FDividerX, r.left());
    SendMouse(form->Workspace().splitter, QEvent::MouseButtonRelease, QPointF(0, 10), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(View().DividerDragging());

    // Off again: the bar hides and the result shows everywhere.
    split->click();
    EXPECT_FALSE(View().SplitView());
    EXPECT_TRUE(form->Workspace().splitter->isHidden());
    EXPECT_TRUE(SameColour(ShownAt(canvas, WidgetPointOfPixel(canvas, 100, 150)), kGreen));
}

TEST_F(CanvasTest, TheRightButtonShowsTheSourceAloneWhileHeld) {
    form->Host().SetCurrentImage(MakeImage(Halves(400, 300, kGreen, kGreen)));
    const QPointF at = WidgetPointOfPixel(canvas, 100, 150);
    EXPECT_TRUE(SameColour(ShownAt(canvas, at), kGreen));
    SendMouse(canvas, QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
    EXPECT_TRUE(canvas->RightPreview());
    EXPECT_TRUE(SameColour(ShownAt(canvas, at), kRed));
    SendMouse(canvas, QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
    EXPECT_FALSE(canvas->RightPreview());
    EXPECT_TRUE(SameColour(ShownAt(canvas, at), kGreen));
}

TEST_F(CanvasTest, TheRefitAfterAResizeFitsThePicture) {
    form->RefitAfterResize();
    const QSizeF vp = View().ViewportSize();
    EXPECT_NEAR(View().FZoomFactor, std::min(vp.width() / 400, vp.height() / 300), 1e-12);
    EXPECT_TRUE(Near(View().ImageScreenRect().center(), QPointF(vp.width() / 2, vp.height() / 2)));
}

// A tool over the canvas covering `box` (paint-box units): a press inside starts its
// drag, a move inside shows the hand cursor.
struct FakeTool : ICanvasPointerTool {
    explicit FakeTool(QRectF b) : box(b) {}
    bool Press(Qt::MouseButton button, QPointF p) override {
        if (!box.contains(p)) return false;
        presses << button;
        dragging = true;
        return true;
    }
    bool Drag(QPointF p, Qt::MouseButtons held) override {
        if (!dragging) return false;
        if (held.testFlag(Qt::LeftButton)) drags << p;
        return true;
    }
    std::optional<Qt::CursorShape> HoverCursor(QPointF p, Qt::MouseButtons) override {
        if (!box.contains(p)) return std::nullopt;
        return Qt::PointingHandCursor;
    }
    bool Release(Qt::MouseButton, QPointF) override {
        ++releases;
        const bool mine = dragging && releaseIsMine;
        dragging = false;
        return mine;
    }
    bool DoubleClick(QPointF) override { return windowOpen; }

    QRectF box;
    QList<Qt::MouseButton> presses;
    QList<QPointF> drags;
    int releases = 0;
    bool dragging = false;
    bool releaseIsMine = false;
    bool windowOpen = false;
};

class CanvasPointerTest : public CanvasTest {
protected:
    void TearDown() override {
        for (int s = 0; s < kCanvasToolSlotCount; ++s) canvas->SetPointerTool(CanvasToolSlot(s), nullptr);
        CanvasTest::TearDown();
    }
    // A tool over the picture's pixels (300, 50)..(360, 110), in `slot`.
    FakeTool& Install(CanvasToolSlot slot) {
        const QRectF box(View().PictureToCanvas(QPointF(300, 50)), View().PictureToCanvas(QPointF(360, 110)));
        tools.push_back(std::make_unique<FakeTool>(box));
        canvas->SetPointerTool(slot, tools.back().get());
        return *tools.back();
    }
    QPointF OnTool() const { return WidgetPointOfPixel(canvas, 330, 80); }
    QPointF OffTool() const { return WidgetPointOfPixel(canvas, 100, 200); }
    void Press(QPointF at, Qt::MouseButton b) { SendMouse(canvas, QEvent::MouseButtonPress, at, b, b); }
    void Release(QPointF at, Qt::MouseButton b) { SendMouse(canvas, QEvent::MouseButtonRelease, at, b, Qt::NoButton); }

    std::vector<std::unique_ptr<FakeTool>> tools;
};

TEST_F(CanvasPointerTest, APressGoesToTheFirstRuleThatMatches) {
    struct Case {
        const char* name;
        Qt::MouseButton button;
        bool onTool, picture;
        bool toolTakes, pans, showsSource, recentres;
    } cases[] = {
        {"middle on the tool", Qt::MiddleButton, true, true, false, false, false, true},
        {"left on the tool", Qt::LeftButton, true, true, true, false, false, false},
        {"right on the tool", Qt::RightButton, true, true, true, false, false, false},
        {"left beside the tool", Qt::LeftButton, false, true, false, true, false, false},
        {"right beside the tool", Qt::RightButton, false, true, false, false, true, false},
        {"left, no picture", Qt::LeftButton, false, false, false, false, false, false},
        {"right, no picture", Qt::RightButton, false, false, false, false, false, false},
        {"right on the tool, no picture", Qt::RightButton, true, false, true, false, false, false},
    };
    const SharedPicture result = canvas->ResultPicture(), source = canvas->SourcePicture();
    for (const Case& c : cases) {
        canvas->SetPictures(result, source);
        canvas->FullSizeAndCenter();
        FakeTool& tool = Install(CanvasToolSlot::TextOverlay);
        const QPointF at = c.onTool ? OnTool() : OffTool();
        // Off centre, so that a recentring shows.
        const QPointF moved = View().FPanOffset + QPointF(17, 9);
        canvas->View().FPanOffset = moved;
        if (!c.picture) canvas->SetPictures(nullptr, nullptr);
        Press(at, c.button);
        EXPECT_EQ(!tool.presses.isEmpty(), c.toolTakes) << c.name;
        EXPECT_EQ(View().IsPanning(), c.pans) << c.name;
        EXPECT_EQ(canvas->RightPreview(), c.showsSource) << c.name;
        EXPECT_EQ(!Near(View().FPanOffset, moved), c.recentres) << c.name;
        Release(at, c.button);
        EXPECT_FALSE(View().IsPanning()) << c.name;
        EXPECT_FALSE(canvas->RightPreview()) << c.name;
        EXPECT_FALSE(tool.dragging) << c.name;
        canvas->SetPointerTool(CanvasToolSlot::TextOverlay, nullptr);
    }
}

TEST_F(CanvasPointerTest, APanPausesOverAnOverlayAndCatchesUpOutside) {
    FakeTool& tool = Install(CanvasToolSlot::Watermark);
    const QPointF start = OffTool();
    const QPointF pan0 = View().FPanOffset;
    Press(start, Qt::LeftButton);
    ASSERT_TRUE(View().IsPanning());
    // Over the watermark: the hand cursor, the picture stays.
    SendMouse(canvas, QEvent::MouseMove, OnTool(), Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(Near(View().FPanOffset, pan0));
    EXPECT_EQ(canvas->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(tool.drags.isEmpty());
    // Outside again: the whole way since the press, and the pan cursor.
    const QPointF end = start + QPointF(-60, -40);
    SendMouse(canvas, QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(Near(View().FPanOffset, pan0 + (end - start)));
    EXPECT_EQ(canvas->cursor().shape(), Qt::SizeAllCursor);
    Release(end, Qt::LeftButton);
    EXPECT_FALSE(View().IsPanning());
    EXPECT_FALSE(canvas->testAttribute(Qt::WA_SetCursor));  // the default cursor
}

TEST_F(CanvasPointerTest, AToolsDragTakesTheMovesUntilTheRelease) {
    FakeTool& text = Install(CanvasToolSlot::TextOverlay);
    FakeTool& mark = Install(CanvasToolSlot::Watermark);  // same box: the text comes first
    const QPointF pan0 = View().FPanOffset;
    Press(OnTool(), Qt::LeftButton);
    EXPECT_EQ(text.presses.size(), 1);
    EXPECT_TRUE(mark.presses.isEmpty());
    SendMouse(canvas, QEvent::MouseMove, OffTool(), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(text.drags, QList<QPointF>{View().ViewportToCanvas(OffTool())});
    EXPECT_TRUE(Near(View().FPanOffset, pan0));
    Release(OffTool(), Qt::LeftButton);
    EXPECT_FALSE(text.dragging);
    // A release ends every tool's drags.
    EXPECT_EQ(text.releases, 1);
    EXPECT_EQ(mark.releases, 1);
}

TEST_F(CanvasPointerTest, TheEndOfADialDragIsAllItsReleaseDoes) {
    FakeTool& dial = Install(CanvasToolSlot::FineRotationDial);
    FakeTool& text = Install(CanvasToolSlot::TextOverlay);
    dial.releaseIsMine = true;
    // Left button up over the dial: its hand cursor, before the overlays.
    SendMouse(canvas, QEvent::MouseMove, OnTool(), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(canvas->cursor().shape(), Qt::PointingHandCursor);
    Press(OnTool(), Qt::LeftButton);
    ASSERT_TRUE(dial.dragging);
    Release(OnTool(), Qt::LeftButton);
    EXPECT_FALSE(dial.dragging);
    EXPECT_EQ(text.releases, 0);
    // Without a dial drag the release goes on to the others.
    Release(OnTool(), Qt::LeftButton);
    EXPECT_EQ(text.releases, 1);
}

TEST_F(CanvasPointerTest, ADoubleClickOpensTheFullScreenViewUnlessAToolKeepsIt) {
    int opened = 0;
    canvas->FullScreenRequested = [&] { ++opened; };
    const QPointF at = OffTool();
    auto doubleClick = [&] {
        Press(at, Qt::LeftButton);
        Release(at, Qt::LeftButton);
        SendMouse(canvas, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        const bool panning = View().IsPanning();
        Release(at, Qt::LeftButton);
        return panning;
    };
    // The pan the double click's press started has ended.
    EXPECT_FALSE(doubleClick());
    EXPECT_EQ(opened, 1);
    // The text tool's window is open: no full-screen view.
    FakeTool& text = Install(CanvasToolSlot::TextOverlay);
    text.windowOpen = true;
    doubleClick();
    EXPECT_EQ(opened, 1);
    // No picture: nothing.
    text.windowOpen = false;
    canvas->SetPictures(nullptr, nullptr);
    doubleClick();
    EXPECT_EQ(opened, 1);
}

TEST_F(CanvasPointerTest, TheWheelTakesOneStepPer120UnitsAndIgnoresSideways) {
    const QPointF at = OffTool();
    SendWheel(canvas, at, 60);
    EXPECT_EQ(View().FZoomFactor, 1.0);
    SendWheel(canvas, at, 60);
    EXPECT_NEAR(View().FZoomFactor, 1.12, 1e-12);
    // A sideways swipe (no vertical delta) does nothing.
    QWheelEvent side(at, canvas->mapToGlobal(at), QPoint(), QPoint(120, 0), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(canvas, &side);
    EXPECT_NEAR(View().FZoomFactor, 1.12, 1e-12);
    EXPECT_TRUE(side.isAccepted());
}

} // namespace
} // namespace tq
