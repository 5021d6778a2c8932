#pragma once
// The view state of the main window's canvas, apart from any widget: the zoom and pan
// that decide where the picture lies, the scroll viewport and paint-box size, the
// split-view divider, the zoom gesture and the pan with its glide.
//
// Coordinates: canvas units are the paint box's logical units ("paint-box
// coordinates", the scroll box's content coordinates). A picture pixel p is drawn at
// FPanOffset + p × FZoomFactor. The viewport is the visible part of the paint box: it
// starts at ViewportPos and has the scroll box's size.
//
// The widget owns the timers and calls the matching Tick function on each tick. On
// ZoomInputApplied it restarts its 60 ms gesture timer and starts its 16 ms repaint
// timer when ZoomCoalesceRunning() says so; it stops the repaint timer once that turns
// false, and runs its 15 ms glide timer while PanGlideRunning().
//
// The methods are grouped by topic: geometry and fitting (canvas_view.cpp), the
// divider (split_divider.cpp), zooming (canvas_zoom.cpp), panning (pan_glide.cpp).
#include "workspace/pan_samples.h"
#include "workspace/zoom_steps.h"

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

namespace tq {

// Where the divider bar goes: a 3-wide bar centred on the divider over the visible
// part of the picture, or hidden.
struct SplitterPlace {
    bool Visible = false;
    QRectF Bounds;
};

class CanvasView {
public:
    // A monotonic clock in milliseconds.
    using Clock = std::function<double()>;

    explicit CanvasView(QSizeF viewportSize, Clock clock = {});

    // ----- Hooks -----
    // Asks the paint box to repaint.
    std::function<void()> Repaint;
    // Passes zoom and pan to the manual-brush panel; the widget does nothing when the
    // panel is closed.
    std::function<void()> ManualBrushUpdatePan;
    // A zoom input changed the view: the gesture ends 60 ms after the last of these.
    std::function<void()> ZoomInputApplied;

    // ----- Pictures and viewport -----
    // The result picture (none: nullopt) and the source picture.
    void SetPictures(std::optional<QSize> result, std::optional<QSize> source);
    const std::optional<QSize>& ResultSize() const { return FResultSize; }
    bool HasBothPictures() const { return FResultSize && FSourceSize; }
    // The scroll box's size; the widget passes it on every resize.
    void SetViewportSize(QSizeF size) { FViewportSize = size; }
    QSizeF ViewportSize() const { return FViewportSize; }
    QPointF ViewportPos() const { return FViewportPos; }
    void SetViewportPos(QPointF pos) { FViewportPos = pos; }
    QRectF ViewportRect() const { return QRectF(FViewportPos, FViewportSize); }
    QSizeF PaintBoxSize() const { return FPaintBoxSize; }

    // ----- Geometry (canvas_view.cpp) -----
    // The rectangle the result picture occupies on the canvas; empty without one. When
    // the picture's size is not the one last laid out, it is centred in the viewport.
    QRectF ImageScreenRect() const;
    // Top-left of ImageScreenRect, or FPanOffset without a picture.
    QPointF ImageOrigin() const;
    // The source picture's rectangle: the same centre as the result's, the source's
    // own size × zoom; the result's rectangle when there is no source picture.
    QRectF SourceScreenRect() const;
    // Picture pixels <-> canvas units.
    QPointF PictureToCanvas(QPointF picturePoint) const;
    QPointF CanvasToPicture(QPointF canvasPoint) const;
    // Canvas units <-> points in the visible viewport (0, 0 at its top-left).
    QPointF CanvasToViewport(QPointF canvasPoint) const { return canvasPoint - FViewportPos; }
    QPointF ViewportToCanvas(QPointF viewportPoint) const { return viewportPoint + FViewportPos; }
    // Paint box at least the viewport and the zoomed picture; viewport position clamped.
    void UpdatePaintBoxSize();
    // Pan offset := where the picture is shown now, with the picture's size as laid out.
    void MaterialiseLayout();
    // Repaint and pass the view to the manual-brush panel.
    void RedrawCanvas();
    // Fit the picture into the viewport and centre it (zoom kept within 0.1..10).
    void CalculateBestFitAndCenter();
    // 100 % and centred in the viewport.
    void FullSizeAndCenter();
    // Centre in the paint box at the current zoom.
    void CenterImageInPaintBox();
    // The refit after a window resize: fit and place the divider when there is a picture,
    // then size the paint box and repaint.
    void RefitAfterResize();

    // ----- Split-view divider (split_divider.cpp) -----
    // The visible range of the divider: the picture's rectangle within the viewport;
    // empty when none of the picture is visible.
    QRectF DividerTrack() const;
    // The divider as a fraction 0..1 of the displayed picture width (0.5 without width).
    double CaptureDividerFrac() const;
    void RestoreDividerFrac(double fraction);
    // Clamps the divider into its track and places the bar, or hides the bar.
    void UpdateDivider();
    void CenterDivider();
    // Sets the divider (a drag), places the bar and repaints.
    void SetDividerX(double x);
    void BeginDividerDrag() { FDragging = true; }
    void EndDividerDrag() { FDragging = false; }
    bool DividerDragging() const { return FDragging; }
    // The split-view state changed: the bar shows exactly when split view is on.
    void SetSplitView(bool on);
    // The split-view command: nothing without a result picture; switching on centres
    // the divider.
    void ToggleSplitView();
    bool SplitView() const { return FSplitView; }
    const SplitterPlace& Splitter() const { return FSplitter; }

    // ----- Zooming (canvas_zoom.cpp) -----
    // The one place a zoom input changes the view: the picture point under `anchor`
    // (paint-box coordinates) stays under it. Returns false when nothing was done.
    bool ApplyZoomAt(double targetZoom, QPointF anchor, double dividerFrac);
    // One discrete step about the viewport centre (both pictures needed).
    bool ZoomIn();
    bool ZoomOut();
    // A wheel event at `anchor` with the vertical angle delta: one step per 120 units.
    // Returns true when at least one step was taken.
    bool MouseWheel(int verticalDelta, QPointF anchor);
    // One continuous step of a held button (+1 in, −1 out) about the viewport centre.
    bool ZoomRepeatStep(int direction);
    // Held zoom buttons: press, auto-repeat tick (returns the timer's next interval in
    // ms) and click (returns true when the click zoomed one step). The widget stops its
    // repeat timer on release.
    void ZoomButtonDown();
    int ZoomButtonRepeatTick(int direction);
    bool ZoomButtonClick(int direction);
    // The 60 ms gesture timer fired: the gesture ends.
    void ZoomDebounceTick();
    // The 16 ms repaint timer fired.
    void ZoomCoalesceTick();
    // Ends a running gesture at once.
    void SettleZoom();
    bool ZoomCoalesceRunning() const { return FZoomCoalesceRunning; }
    bool ZoomDebounceRunning() const { return FZoomDebounceRunning; }

    // ----- Panning (pan_glide.cpp) -----
    // A left press on the canvas at `pos`: starts a pan (needs a result picture).
    bool StartPan(QPointF pos);
    // A pointer move while panning; without the left button held the pan ends, no glide.
    void PanStep(QPointF pos, bool leftHeld);
    // The left release while panning: the last step, then possibly a glide.
    void EndPan(QPointF pos);
    // Ends a pan without glide (window deactivation, a wheel zoom).
    void CancelPan();
    // Moves the picture (and the divider in split view) and repaints.
    void PanBy(QPointF delta);
    void StartPanInertia();
    void StopPanInertia() { FPanGlideRunning = false; }
    // The glide timer fired.
    void PanInertiaTick();
    // Centres the picture in the viewport (middle button, recentre key).
    void RecenterView();
    bool IsPanning() const { return FIsPanning; }
    bool PanGlideRunning() const { return FPanGlideRunning; }

    // ----- View state -----
    double FZoomFactor = 1.0;
    QPointF FPanOffset{0, 0};
    int FLayoutImgW = 0;
    int FLayoutImgH = 0;
    bool FZooming = false;
    double FDividerX = 0;
    QString ZoomLabel = QStringLiteral("100%");

private:
    double Now() const { return FClock(); }
    QPointF ViewportCenter() const;
    bool ViewUnchangedSinceLastZoom() const;
    void FinishGesture();
    bool StepZoom(int direction, QPointF anchor);

    Clock FClock;
    std::optional<QSize> FResultSize;
    std::optional<QSize> FSourceSize;
    QSizeF FViewportSize;
    QPointF FViewportPos{0, 0};
    QSizeF FPaintBoxSize;

    // Divider
    bool FSplitView = false;
    bool FDragging = false;
    SplitterPlace FSplitter;

    // Zoom gesture
    ZoomStreak FZoomStreak;
    WheelNotches FWheelNotches;
    bool FZoomDebounceRunning = false;
    bool FZoomCoalesceRunning = false;
    bool FZoomRedrawPending = false;
    double FZoomTargetZoom = 1.0;
    QPointF FZoomAnchor;
    QPointF FZoomImagePoint;
    double FZoomDividerFrac = 0.5;
    double FZoomLastZoom = 1.0;
    QPointF FZoomLastPan;
    bool FZoomButtonRepeated = false;
    std::optional<double> FZoomRepeatTick;

    // Pan
    bool FIsPanning = false;
    QPointF FLastMousePos;
    PanSamples FPanSamples;
    bool FPanGlideRunning = false;
    QPointF FPanGlideV0;
    double FPanGlideStart = 0;
    QPointF FPanGlideDone;
};

} // namespace tq
