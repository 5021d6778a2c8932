// Zooming the canvas: every zoom input keeps the picture point under its anchor in
// place on screen. Inputs form a gesture that ends 60 ms after the last one; during
// it repaints are limited to one per 16 ms and the paint box keeps its size.
#include "workspace/canvas_view.h"

#include <cmath>

namespace tq {

QPointF CanvasView::ViewportCenter() const {
    return FViewportPos + QPointF(FViewportSize.width() / 2.0, FViewportSize.height() / 2.0);
}

bool CanvasView::ApplyZoomAt(double targetZoom, QPointF anchor, double dividerFrac) {
    // Written as a negation so that NaN is refused as well as zero and negative values; the zoom
    // is a divisor below.
    if (!(FZoomFactor > 0)) return false;
    StopPanInertia();
    const double z = ClampZoom(targetZoom);
    // Makes FPanOffset the place where the picture is really shown; the picture point under the
    // anchor is computed from it.
    MaterialiseLayout();
    FZoomTargetZoom = z;
    // Kept relative to the viewport, so FinishGesture can find the same screen spot again after
    // the scroll position has been clamped.
    FZoomAnchor = anchor - FViewportPos;
    FZoomImagePoint = (anchor - FPanOffset) / FZoomFactor;
    FZoomDividerFrac = dividerFrac;
    FZoomDebounceRunning = false;
    FZooming = true;
    FZoomFactor = z;
    // Example with the viewport at (0, 0): anchor (400, 300), pan (200, 200) and zoom 1 give
    // picture point (200, 100). At zoom 2 the pan becomes (0, 100), and that point is still drawn
    // at (400, 300).
    FPanOffset = FViewportPos + FZoomAnchor - FZoomImagePoint * z;
    FZoomLastZoom = FZoomFactor;
    FZoomLastPan = FPanOffset;
    if (FSplitView) RestoreDividerFrac(FZoomDividerFrac);
    ZoomLabel = ZoomLabelText(z);
    // The first input repaints at once. Later ones only mark a repaint as pending, and
    // ZoomCoalesceTick carries it out.
    if (!FZoomCoalesceRunning) {
        FZoomRedrawPending = false;
        RedrawCanvas();
        FZoomCoalesceRunning = true;
    } else {
        FZoomRedrawPending = true;
    }
    FZoomDebounceRunning = true;
    // Called after both flags are set, since the receiver asks ZoomCoalesceRunning to decide about
    // its timer.
    if (ZoomInputApplied) ZoomInputApplied();
    return true;
}

bool CanvasView::StepZoom(int direction, QPointF anchor) {
    return ApplyZoomAt(FZoomStreak.NextZoomLevel(FZoomFactor, direction, Now()), anchor, CaptureDividerFrac());
}

bool CanvasView::ZoomIn() {
    if (!HasBothPictures()) return false;
    return StepZoom(+1, ViewportCenter());
}

bool CanvasView::ZoomOut() {
    if (!HasBothPictures()) return false;
    return StepZoom(-1, ViewportCenter());
}

bool CanvasView::MouseWheel(int verticalDelta, QPointF anchor) {
    if (!HasBothPictures() || verticalDelta == 0) return false;
    CancelPan();
    const int steps = FWheelNotches.Add(verticalDelta);
    const int direction = steps > 0 ? +1 : -1;
    bool zoomed = false;
    // StepZoom stands left of the || so that an earlier success cannot short-circuit the remaining
    // steps. With zero steps the loop is skipped and the result is false.
    for (int i = 0; i < std::abs(steps); ++i) zoomed = StepZoom(direction, anchor) || zoomed;
    return zoomed;
}

bool CanvasView::ZoomRepeatStep(int direction) {
    if (!HasBothPictures()) return false;
    const double now = Now();
    if (!FZoomRepeatTick) FZoomRepeatTick = now;
    // The factor comes from the seconds since the last tick, 0.024 for a tick after 24 ms, so a
    // late tick is accounted for.
    const double f = ContinuousZoomFactor((now - *FZoomRepeatTick) / 1000.0);
    FZoomRepeatTick = now;
    const double target = direction > 0 ? FZoomFactor * f : FZoomFactor / f;
    return ApplyZoomAt(target, ViewportCenter(), CaptureDividerFrac());
}

void CanvasView::ZoomButtonDown() {
    FZoomButtonRepeated = false;
    FZoomRepeatTick = Now();
}

int CanvasView::ZoomButtonRepeatTick(int direction) {
    FZoomButtonRepeated = true;
    ZoomRepeatStep(direction);
    return 24;
}

bool CanvasView::ZoomButtonClick(int direction) {
    // The click that ends a held press is swallowed once, or releasing the button would add a
    // further step.
    if (FZoomButtonRepeated) {
        FZoomButtonRepeated = false;
        return false;
    }
    return direction > 0 ? ZoomIn() : ZoomOut();
}

void CanvasView::ZoomCoalesceTick() {
    if (FZoomRedrawPending) {
        FZoomRedrawPending = false;
        RedrawCanvas();
    } else {
        // A whole interval passed without a new input, so the next input may repaint at once
        // again.
        FZoomCoalesceRunning = false;
    }
}

bool CanvasView::ViewUnchangedSinceLastZoom() const {
    return std::abs(FZoomFactor - FZoomLastZoom) <= 1e-6 && std::abs(FPanOffset.x() - FZoomLastPan.x()) <= 0.001 &&
           std::abs(FPanOffset.y() - FZoomLastPan.y()) <= 0.001;
}

void CanvasView::FinishGesture() {
    // Taken once, before the pan is corrected below, because that correction could itself make the
    // view look changed. A pan or fit since the last zoom input makes the stored anchor stale.
    const bool unchanged = ViewUnchangedSinceLastZoom();
    UpdatePaintBoxSize();
    // UpdatePaintBoxSize may have moved the scroll position. If it went from 300 to 100, the pan
    // also drops by 200 and the picture stays still on screen.
    if (unchanged) FPanOffset = FViewportPos + FZoomAnchor - FZoomImagePoint * FZoomFactor;
    if (FSplitView) {
        if (unchanged)
            RestoreDividerFrac(FZoomDividerFrac);
        else
            UpdateDivider();
    }
    RedrawCanvas();
}

void CanvasView::ZoomDebounceTick() {
    FZoomDebounceRunning = false;
    FZoomCoalesceRunning = false;
    FZoomRedrawPending = false;
    FZooming = false;
    FinishGesture();
}

void CanvasView::SettleZoom() {
    if (!FZooming && !FZoomDebounceRunning && !FZoomCoalesceRunning) return;
    FZoomDebounceRunning = false;
    FZoomCoalesceRunning = false;
    FZoomRedrawPending = false;
    FZooming = false;
    FinishGesture();
    // FinishGesture may have shifted the pan, so the settled view becomes the one later
    // comparisons use.
    FZoomLastZoom = FZoomFactor;
    FZoomLastPan = FPanOffset;
}

} // namespace tq
