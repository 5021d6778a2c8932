// The rotation window's pointer input on the real main window: the track's own drag,
// fine mode and clicks, the dial on the canvas, the live preview drawn while the
// angle changes and the pause after typed angles.
#include "fine_rotate_test_support.h"

#include "engine/picture_rotation.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QSlider>
#include <QTimer>

#include <cmath>

namespace tq {
namespace {

using testing::FineRotPattern;
using FineRotatePointerTest = testing::FineRotateWindowTest;

// A picture red on its left half, blue on its right half.
SharedPicture HalfRedHalfBlue(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, x < w / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    return MakeImage(img);
}

TEST_F(FineRotatePointerTest, TheTrackFollowsADragAbsolutelyThenFinelyWithShift) {
    Show(MakeImage(FineRotPattern(60, 40)));
    form->FineRotation().Toggle();
    QWidget* hit = win->FineRotateTrackHitArea;
    ASSERT_NE(hit, nullptr);
    // The hit area covers the track: 332 wide, the thumb 24 (its height): 308 usable
    // units for -1800..1800.
    ASSERT_EQ(hit->geometry(), win->FineRotateTrack->geometry());
    ASSERT_EQ(hit->width(), 332);
    ASSERT_EQ(win->FineRotateTrack->height(), 24);

    Send(hit, QEvent::MouseButtonPress, {166, 12}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(win->TrackDragging());
    Send(hit, QEvent::MouseMove, {89, 12}, Qt::NoButton, Qt::LeftButton);  // (89 - 12) / 308 = 1/4
    EXPECT_EQ(win->TrackValue(), -900);
    EXPECT_DOUBLE_EQ(win->FineRotateAngleBox->value(), -90.0);
    // While dragging, the full-quality preview waits 300 ms.
    EXPECT_TRUE(form->FineRotation().refineTimer->isActive());
    EXPECT_EQ(form->FineRotation().refineTimer->interval(), 300);
    Send(hit, QEvent::MouseMove, {170, 12}, Qt::NoButton, Qt::LeftButton);  // 158 / 308 x 3600 - 1800 = 46.75
    EXPECT_EQ(win->TrackValue(), 47);
    // Shift: fine mode from here, a tenth per unit of travel, until the release.
    Send(hit, QEvent::MouseMove, {170, 12}, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(win->TrackValue(), 47);
    Send(hit, QEvent::MouseMove, {175, 12}, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(win->TrackValue(), 52);
    Send(hit, QEvent::MouseMove, {160, 12}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(win->TrackValue(), 37);
    Send(hit, QEvent::MouseButtonRelease, {165, 12}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(win->TrackValue(), 42);
    EXPECT_DOUBLE_EQ(win->FineRotateAngleBox->value(), 4.2);
    EXPECT_FALSE(win->TrackDragging());
    EXPECT_EQ(form->FineRotation().refineTimer->interval(), 200);
    EXPECT_TRUE(form->FineRotation().refineTimer->isActive());
}

TEST_F(FineRotatePointerTest, AClickOnTheTrackStepsOneTenthTowardIt) {
    Show(MakeImage(FineRotPattern(60, 40)));
    form->FineRotation().Toggle();
    QWidget* hit = win->FineRotateTrackHitArea;
    win->SetTrackValue(100);  // its thumb is centred at 308 x 1900 / 3600 + 12 = 174.6
    struct Case {
        double press, jitter, release;
        int value;
    } cases[] = {
        {300, -1, 301, 101},  // right of the thumb
        {20, -1, 20, 100},    // left of it, back to 10.0
        {174, -1, 174, 99},   // just left of its centre
        {300, 302, 302, 100}, // a jitter of 2 units is still a click (from 9.9)
    };
    for (const Case& c : cases) {
        Send(hit, QEvent::MouseButtonPress, {c.press, 12}, Qt::LeftButton, Qt::LeftButton);
        if (c.jitter >= 0) Send(hit, QEvent::MouseMove, {c.jitter, 12}, Qt::NoButton, Qt::LeftButton);
        Send(hit, QEvent::MouseButtonRelease, {c.release, 12}, Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(win->TrackValue(), c.value) << c.press;
        EXPECT_DOUBLE_EQ(win->FineRotateAngleBox->value(), c.value / 10.0) << c.press;
    }
    // A move without the button (its release went elsewhere) ends the drag.
    Send(hit, QEvent::MouseButtonPress, {166, 12}, Qt::LeftButton, Qt::LeftButton);
    form->FineRotation().refineTimer->stop();
    Send(hit, QEvent::MouseMove, {250, 12}, Qt::NoButton, Qt::NoButton);
    EXPECT_FALSE(win->TrackDragging());
    EXPECT_EQ(win->TrackValue(), 100);
    EXPECT_TRUE(form->FineRotation().refineTimer->isActive());
    EXPECT_EQ(form->FineRotation().refineTimer->interval(), 200);
}

TEST_F(FineRotatePointerTest, TheDialHandleTurnsThePictureAndStaysInStepWithTrackAndBox) {
    Show(MakeImage(FineRotPattern(300, 200)));
    form->FineRotation().Toggle();
    CanvasBox* canvas = form->Workspace().canvas;
    const CanvasView& view = canvas->View();
    const auto dial = form->FineRotation().Dial().Geometry();
    ASSERT_TRUE(dial);
    const QPointF c = view.ImageScreenRect().center();
    EXPECT_EQ(dial->centre, c);
    const QSizeF box = view.PaintBoxSize();
    EXPECT_DOUBLE_EQ(dial->radius, std::min(573.0, std::min(box.width(), box.height()) / 2 - 24));
    const double r = dial->radius;
    const auto widget = [&](QPointF canvasPoint) { return view.CanvasToViewport(canvasPoint); };

    // Hovering the handle (right of the centre at 0 degrees) shows the hand.
    Send(canvas, QEvent::MouseMove, widget(c + QPointF(r, 10)), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(canvas->cursor().shape(), Qt::PointingHandCursor);
    Send(canvas, QEvent::MouseMove, widget(c + QPointF(r, 30)), Qt::NoButton, Qt::NoButton);
    EXPECT_NE(canvas->cursor().shape(), Qt::PointingHandCursor);

    // The press grabs the handle; no pan starts.
    Send(canvas, QEvent::MouseButtonPress, widget(c + QPointF(r - 5, 5)), Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(form->FineRotation().state->FFineRotCanvasDragging);
    EXPECT_FALSE(view.IsPanning());
    struct Case {
        QPointF to;
        int value;
    } cases[] = {{{0, 50}, 900}, {{-50, 0}, 1800}, {{0, -50}, -900}, {{40, 40}, 450}};
    for (const Case& k : cases) {
        Send(canvas, QEvent::MouseMove, widget(c + k.to), Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(win->TrackValue(), k.value);
        EXPECT_DOUBLE_EQ(win->FineRotateAngleBox->value(), k.value / 10.0);
        EXPECT_TRUE(form->FineRotation().state->FFineRotLive);
        EXPECT_DOUBLE_EQ(form->FineRotation().state->FFineRotLiveAngle, k.value / 10.0);
        EXPECT_EQ(form->FineRotation().refineTimer->interval(), 300);
    }
    Send(canvas, QEvent::MouseButtonRelease, widget(c + QPointF(40, 40)), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(form->FineRotation().state->FFineRotCanvasDragging);
    EXPECT_TRUE(form->FineRotation().refineTimer->isActive());
    EXPECT_EQ(form->FineRotation().refineTimer->interval(), 200);
    form->FineRotation().refineTimer->stop();

    // The handle follows the box: typed 30 degrees puts it at (cos 30, sin 30) x r.
    win->FineRotateAngleBox->setValue(30);
    EXPECT_NEAR(form->FineRotation().Dial().Handle().x(), c.x() + r * 0.8660254, 1e-4);
    EXPECT_NEAR(form->FineRotation().Dial().Handle().y(), c.y() + r * 0.5, 1e-4);
    // ...and the track: -90 degrees is straight above.
    win->FineRotateTrack->setValue(-900);
    EXPECT_NEAR(form->FineRotation().Dial().Handle().x(), c.x(), 1e-4);
    EXPECT_NEAR(form->FineRotation().Dial().Handle().y(), c.y() - r, 1e-4);
    // A press away from the handle is the canvas's own: a pan.
    Send(canvas, QEvent::MouseButtonPress, widget(c), Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(form->FineRotation().state->FFineRotCanvasDragging);
    EXPECT_TRUE(view.IsPanning());
    Send(canvas, QEvent::MouseButtonRelease, widget(c), Qt::LeftButton, Qt::NoButton);

    // Closed: no dial, nothing to grab.
    win->FineRotateCancelButton->click();
    EXPECT_FALSE(form->FineRotation().Dial().Geometry());
    EXPECT_EQ(form->FineRotation().Dial().Handle(), QPointF(-1000, -1000));
}

TEST_F(FineRotatePointerTest, TheLivePreviewShowsTheTurnedProxiesUntilTheFullQualityOneLands) {
    const SharedPicture picture = HalfRedHalfBlue(200, 100);
    Show(picture);
    form->FineRotation().Toggle();
    win->FineRotateTrack->setValue(1800);
    // At once: the canvas turns the base's proxy; the pictures are not touched yet.
    EXPECT_TRUE(form->FineRotation().state->FFineRotLive);
    EXPECT_DOUBLE_EQ(form->FineRotation().state->FFineRotLiveAngle, 180.0);
    EXPECT_EQ(form->FineRotation().state->FFineRotBaseProxyOwner, picture);
    EXPECT_EQ(form->Pictures().result, picture);
    const CanvasView& view = form->Workspace().canvas->View();
    const QRectF r = view.ImageScreenRect().translated(-view.ViewportPos());
    const QImage shown = form->Workspace().canvas->grab().toImage();
    const QColor left = shown.pixelColor(QPointF(r.left() + r.width() * 0.25 + 3, r.top() + r.height() * 0.3 + 3).toPoint());
    const QColor right = shown.pixelColor(QPointF(r.left() + r.width() * 0.75 + 3, r.top() + r.height() * 0.3 + 3).toPoint());
    // Turned half way round: blue on the left, red on the right.
    EXPECT_GT(left.blue(), 150);
    EXPECT_LT(left.red(), 60);
    EXPECT_GT(right.red(), 150);
    EXPECT_LT(right.blue(), 60);

    // The full-quality preview replaces the live one when it lands.
    form->FineRotation().refineTimer->stop();
    form->FineRotation().Preview(false);
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_FALSE(form->FineRotation().state->FFineRotLive);
    EXPECT_TRUE(form->FineRotation().state->FFineRotPreviewHighQuality);
    ASSERT_NE(form->Pictures().result, picture);
    EXPECT_EQ(form->Pictures().result->size(), QSize(200, 100));
    EXPECT_EQ(QColor::fromRgba(form->Pictures().result->pixel(20, 50)).blue(), 255);
}

TEST_F(FineRotatePointerTest, AFullQualityPreviewOvertakenByTheLiveAngleIsDropped) {
    const SharedPicture picture = MakeImage(FineRotPattern(200, 100));
    Show(picture);
    form->FineRotation().Toggle();
    win->FineRotateTrack->setValue(100);
    form->FineRotation().refineTimer->stop();
    form->FineRotation().Preview(false);  // renders 10 degrees
    win->FineRotateTrack->setValue(200);  // meanwhile the live preview shows 20
    form->FineRotation().refineTimer->stop();
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_EQ(form->Pictures().result, picture);
    EXPECT_TRUE(form->FineRotation().state->FFineRotLive);
    EXPECT_FALSE(form->FineRotation().state->FFineRotPreviewHighQuality);
    EXPECT_EQ(form->Runs().backgroundWorkers.load(), 0);
    // The next full-quality preview at the live angle lands.
    form->FineRotation().Preview(false);
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_EQ(form->Pictures().result->size(), RotatedSize(200, 100, 20.0f, false));
}

TEST_F(FineRotatePointerTest, ATypedAngleWaitsForItsPauseBeforeTheLivePreview) {
    Show(MakeImage(FineRotPattern(60, 40)));
    form->FineRotation().Toggle();
    win->FineRotateAngleBox->setValue(12.5);
    EXPECT_EQ(win->TrackValue(), 125);
    EXPECT_TRUE(form->FineRotation().debounceTimer->isActive());
    EXPECT_EQ(form->FineRotation().debounceTimer->interval(), 40);
    EXPECT_TRUE(form->FineRotation().debounceTimer->isSingleShot());
    EXPECT_FALSE(form->FineRotation().state->FFineRotLive);
    EXPECT_FALSE(form->FineRotation().refineTimer->isActive());
    // The pause is over (the timer's tick):
    form->FineRotation().DebounceTick();
    EXPECT_FALSE(form->FineRotation().debounceTimer->isActive());
    EXPECT_TRUE(form->FineRotation().state->FFineRotLive);
    EXPECT_DOUBLE_EQ(form->FineRotation().state->FFineRotLiveAngle, 12.5);
    EXPECT_EQ(form->FineRotation().refineTimer->interval(), 200);
    EXPECT_TRUE(form->FineRotation().refineTimer->isActive());
    // A track change meanwhile stops the pause: the track's preview is at once.
    win->FineRotateAngleBox->setValue(3);
    win->FineRotateTrack->setValue(50);
    EXPECT_FALSE(form->FineRotation().debounceTimer->isActive());
    EXPECT_DOUBLE_EQ(form->FineRotation().state->FFineRotLiveAngle, 5.0);
    // Ticking Auto-crop previews at once too.
    form->FineRotation().refineTimer->stop();
    form->FineRotation().state->FFineRotLive = false;
    win->FineRotateAutoCropCheck->setChecked(true);
    EXPECT_TRUE(form->FineRotation().state->FFineRotLive);
    EXPECT_TRUE(form->FineRotation().refineTimer->isActive());
}

} // namespace
} // namespace tq
