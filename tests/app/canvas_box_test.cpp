// The canvas of the real main window: wheel zoom about the pointer, the main bar's
// zoom buttons, panning and recentring, split view with its divider bar, and the
// right-button view of the source picture.
#include "main_window_test_support.h"

#include "canvas_test_support.h"

#include "app/canvas_box.h"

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
        form->Timer1->stop();
        canvas = form->SkPaintBox1;
        ASSERT_EQ(View().FZoomFactor, 1.0);
    }
    const TCanvasView& View() const { return canvas->View(); }
    QPointF ViewportCentre() const {
        return View().ViewportPos() + QPointF(View().ViewportSize().width() / 2, View().ViewportSize().height() / 2);
    }

    QTemporaryDir files;
    TCanvasBox* canvas = nullptr;
};

TEST_F(CanvasTest, TheWheelZoomsAboutThePointerAndTheGestureEnds) {
    const QPointF at = WidgetPointOfPixel(canvas, 300, 100);
    const QPointF under = View().CanvasToPicture(View().ViewportToCanvas(at));
    SendWheel(canvas, at, 120);
    EXPECT_NEAR(View().FZoomFactor, 1.12, 1e-12);
    EXPECT_TRUE(Near(View().PictureToCanvas(under), View().ViewportToCanvas(at)));
    EXPECT_EQ(form->ZoomLabel->text(), "112%");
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
    form->SpeedButton12->click();
    EXPECT_NEAR(View().FZoomFactor, 1.12, 1e-12);
    EXPECT_TRUE(Near(View().PictureToCanvas(under), centre));
    EXPECT_EQ(form->ZoomLabel->text(), "112%");
    // A change of direction starts a new streak: 1.12 / 1.12.
    form->SpeedButton10->click();
    EXPECT_NEAR(View().FZoomFactor, 1.0, 1e-12);
    EXPECT_EQ(form->ZoomLabel->text(), "100%");
    // The same direction again within the streak: the second step, 1.15.
    form->SpeedButton10->click();
    EXPECT_NEAR(View().FZoomFactor, 1 / 1.15, 1e-12);
    // The right button on "1:1" fits; a click gives 100 % centred.
    SendMouse(form->SpeedButton11, QEvent::MouseButtonPress, {5, 5}, Qt::RightButton, Qt::RightButton);
    const QSizeF vp = View().ViewportSize();
    EXPECT_NEAR(View().FZoomFactor, std::min(vp.width() / 400, vp.height() / 300), 1e-12);
    form->SpeedButton11->click();
    EXPECT_EQ(View().FZoomFactor, 1.0);
    EXPECT_EQ(View().ImageScreenRect(), QRectF((vp.width() - 400) / 2, (vp.height() - 300) / 2, 400, 300));
    EXPECT_EQ(form->ZoomLabel->text(), "100%");
    EXPECT_EQ(form->SpeedButton10->toolTip(), "Zoom out");
    EXPECT_EQ(form->SpeedButton11->toolTip(), "100% zoom");
    EXPECT_EQ(form->SpeedButton12->toolTip(), "Zoom in");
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
    form->SetCurrentImage(MakeImage(Halves(400, 300, kGreen, kGreen)));
    QToolButton* split = form->findChild<QToolButton*>("SpeedButton24");
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->toolTip(), "Split view on");
    split->click();
    ASSERT_TRUE(View().SplitView());
    EXPECT_EQ(split->toolTip(), "Split view off");
    const QRectF r = View().ImageScreenRect();
    EXPECT_DOUBLE_EQ(View().FDividerX, r.center().x());
    // The bar: 3 wide, centred on the divider, over the visible picture.
    ASSERT_FALSE(form->Splitter->isHidden());
    const QPointF bar = View().CanvasToViewport(QPointF(View().FDividerX - 1.5, r.top()));
    EXPECT_EQ(form->Splitter->geometry(), QRect(int(std::lround(bar.x())), int(std::lround(bar.y())), 3, 300));
    // Left of the divider the source (red), right of it the result (green).
    EXPECT_TRUE(SameColour(ShownAt(canvas, WidgetPointOfPixel(canvas, 100, 150)), kRed));
    EXPECT_TRUE(SameColour(ShownAt(canvas, WidgetPointOfPixel(canvas, 300, 150)), kGreen));

    // Dragging the bar moves the divider; it stops at the picture's visible edge.
    const QPointF onBar(1, 10);
    SendMouse(form->Splitter, QEvent::MouseButtonPress, onBar, Qt::LeftButton, Qt::LeftButton);
    const int barLeft = form->Splitter->x();
    SendMouse(form->Splitter, QEvent::MouseMove, onBar + QPointF(-120, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(View().FDividerX, View().ViewportToCanvas(QPointF(barLeft + 1 - 120, 0)).x());
    EXPECT_TRUE(SameColour(ShownAt(canvas, WidgetPointOfPixel(canvas, 150, 150)), kGreen));
    SendMouse(form->Splitter, QEvent::MouseMove, QPointF(-5000, 10), Qt::NoButton, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(View().FDividerX, r.left());
    SendMouse(form->Splitter, QEvent::MouseButtonRelease, QPointF(0, 10), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(View().DividerDragging());

    // Off again: the bar hides and the result shows everywhere.
    split->click();
    EXPECT_FALSE(View().SplitView());
    EXPECT_TRUE(form->Splitter->isHidden());
    EXPECT_TRUE(SameColour(ShownAt(canvas, WidgetPointOfPixel(canvas, 100, 150)), kGreen));
}

TEST_F(CanvasTest, TheRightButtonShowsTheSourceAloneWhileHeld) {
    form->SetCurrentImage(MakeImage(Halves(400, 300, kGreen, kGreen)));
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
    form->Timer1Timer();
    const QSizeF vp = View().ViewportSize();
    EXPECT_NEAR(View().FZoomFactor, std::min(vp.width() / 400, vp.height() / 300), 1e-12);
    EXPECT_TRUE(Near(View().ImageScreenRect().center(), QPointF(vp.width() / 2, vp.height() / 2)));
}

} // namespace
} // namespace tq
