// Panning the canvas with the pointer: the picture follows the pointer exactly and,
// released while moving, glides on and slows to a stop within one second. Panning
// moves the pan offset, never the scroll viewport.
#include "workspace/canvas_view.h"

namespace tq {

bool CanvasView::StartPan(QPointF pos) {
    if (!FResultSize) return false;
    SettleZoom();
    StopPanInertia();
    FIsPanning = true;
    FLastMousePos = pos;
    // The reset must come before MarkPress, because it also clears the time that MarkPress sets;
    // without that time the first PanStep would leave no sample.
    FPanSamples.ResetPanSamples();
    FPanSamples.MarkPress(Now());
    return true;
}

void CanvasView::PanStep(QPointF pos, bool leftHeld) {
    if (!FIsPanning) return;
    // A move without the button means the pan is over although EndPan was not called. It ends here
    // without a glide, and this movement is not applied.
    if (!leftHeld) {
        FIsPanning = false;
        FLastMousePos = pos;
        FPanSamples.ResetPanSamples();
        return;
    }
    const QPointF delta = pos - FLastMousePos;
    FLastMousePos = pos;
    FPanSamples.RecordPanSample(delta, Now());
    PanBy(delta);
}

void CanvasView::EndPan(QPointF pos) {
    if (!FIsPanning) return;
    FIsPanning = false;
    const QPointF delta = pos - FLastMousePos;
    FLastMousePos = pos;
    // A release at the last known position adds no sample, so the time since the last step stays
    // counted as rest in the release velocity.
    if (!delta.isNull()) {
        FPanSamples.RecordPanSample(delta, Now());
        PanBy(delta);
    }
    StartPanInertia();
}

// Starts no glide and undoes no movement; the samples left behind are cleared by the next
// StartPan.
void CanvasView::CancelPan() {
    FIsPanning = false;
}

void CanvasView::PanBy(QPointF delta) {
    FPanOffset += delta;
    // The divider moves by the same horizontal distance as the picture, so it stays over the same
    // part of it.
    if (FSplitView) FDividerX += delta.x();
    UpdateDivider();
    if (Repaint) Repaint();
}

void CanvasView::StartPanInertia() {
    const std::optional<QPointF> v = GlideStartVelocity(FPanSamples.PanReleaseVelocity(Now()));
    if (!v || !FResultSize) {
        StopPanInertia();
        return;
    }
    FPanGlideV0 = *v;
    FPanGlideDone = QPointF(0, 0);
    FPanGlideStart = Now();
    FPanGlideRunning = true;
}

void CanvasView::PanInertiaTick() {
    if (!FPanGlideRunning) return;
    const double elapsed = Now() - FPanGlideStart;
    const QPointF d = GlideDistance(FPanGlideV0, elapsed);
    // GlideDistance gives the total since the start, so only the part not yet applied is added.
    // Late or uneven ticks therefore change the smoothness, not the place where the glide ends.
    PanBy(d - FPanGlideDone);
    FPanGlideDone = d;
    const QRectF canvas(QPointF(0, 0), FPaintBoxSize);
    const QRectF overlap = ImageScreenRect().intersected(canvas);
    // An overlap without area means the picture has left the canvas, so gliding on would show
    // nothing.
    if (elapsed >= kPanGlideMs || !(overlap.width() > 0 && overlap.height() > 0)) StopPanInertia();
}

void CanvasView::RecenterView() {
    if (!FResultSize) return;
    SettleZoom();
    StopPanInertia();
    const QRectF r = ImageScreenRect();
    MaterialiseLayout();
    // The shift that brings the picture's centre onto the viewport's: with a viewport 800 wide at
    // 0 and a picture 600 wide starting at 40, x is 100 - 40 = 60.
    const QPointF delta(FViewportPos.x() + (FViewportSize.width() - r.width()) / 2.0 - r.left(),
                        FViewportPos.y() + (FViewportSize.height() - r.height()) / 2.0 - r.top());
    PanBy(delta);
    if (ManualBrushUpdatePan) ManualBrushUpdatePan();
}

} // namespace tq
