#pragma once
// The preview pane's region: the square pane in the right-hand panel shows one region
// of the source picture at its own zoom, and the live effect preview is computed for
// exactly that region. The user drags the region in the pane and zooms it; every
// change re-runs the preview after a pause (the debounce timer). Pure rules with an
// injected millisecond clock; the window owns the widgets, the timers it starts from
// the reactions here, and the preview generation.
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <optional>

namespace tq {

constexpr float kPreviewZoomMin = 0.25f;
constexpr float kPreviewZoomMax = 5.0f;
constexpr double kPreviewPaneSide = 225;        // the pane: 225 × 225
constexpr int64_t kPreviewDebounceMs = 1000;    // PreviewDebounceTimer
constexpr int64_t kPreviewDragRestartMs = 200;  // a drag restarts the preview at most this often

// The crop a preview run takes: Round(pane width / zoom) × Round(pane height / zoom)
// source pixels, the pane size itself rounded first (the engine's own extent rule).
QSize PreviewCropExtent(QSizeF pane, double zoom);

// One axis of the region's start clamped into a picture side (the pane's redraw):
// a negative start becomes 0; a start at or beyond the side, or one whose region
// runs past it, becomes Max(0, Round(side − extent)).
int ClampPreviewStart(int start, int side, double extent);

// The progress ring drawn around the percentage label while a preview runs: a circle
// arc centred on the label with radius label height / 2 + 10, starting at 12 o'clock
// (−90°) and sweeping percent / 100 × 360° clockwise. None at 0 % and below, and at
// 100 % and above.
struct ProgressRing {
    QPointF centre;
    double radius = 0;
    double startDegrees = -90;
    double sweepDegrees = 0;
};
std::optional<ProgressRing> PreviewProgressRing(const QRectF& percentLabel, int percent);

// The debounce timer: restarting it (disable, then enable) postpones it; it fires once
// `kPreviewDebounceMs` after the last restart, and its handler stops it.
class PreviewDebounce {
public:
    void Restart(int64_t nowMs) { running_ = true; startedMs_ = nowMs; }
    void Stop() { running_ = false; }
    bool Running() const { return running_; }
    // True when the timer runs and its interval has passed since the last restart.
    bool Due(int64_t nowMs) const { return running_ && nowMs - startedMs_ >= kPreviewDebounceMs; }
    int64_t DueAtMs() const { return startedMs_ + kPreviewDebounceMs; }

private:
    bool running_ = false;
    int64_t startedMs_ = 0;
};

// What the window does after an input on the pane.
struct PreviewReaction {
    bool redraw = false;            // DrawZoomedPreview
    bool bumpGeneration = false;    // increment the preview generation: a running preview is stale
    bool debounceRestarted = false; // the debounce timer was restarted (Debounce().DueAtMs())
    bool stopUpdateTimer = false;   // stop the live-preview timer
    bool startUpdateTimer = false;  // start the live-preview timer
    bool capturePointer = false;    // the pane captures the pointer
    bool zoomLabelChanged = false;  // the pill's percentage shows ZoomLabelText()
    bool handled = false;           // a wheel event is marked handled
};

class PreviewPane {
public:
    explicit PreviewPane(QSizeF paneSize = QSizeF(kPreviewPaneSide, kPreviewPaneSide)) : pane_(paneSize) {}

    void SetPaneSize(QSizeF size) { pane_ = size; }
    QSizeF PaneSize() const { return pane_; }

    float ZoomFactor() const { return zoom_; }
    int StartX() const { return startX_; }      // PreviewStartX
    int StartY() const { return startY_; }      // PreviewStartY
    void SetStart(int x, int y) { startX_ = x; startY_ = y; }  // the engine writes its clamped start back
    int64_t LastPanTime() const { return lastPanTime_; }       // FLastPanTime
    QPointF LastPos() const { return lastPos_; }               // PreviewLastPos
    const PreviewDebounce& Debounce() const { return debounce_; }

    // The region's extent in source pixels: pane size / zoom (not rounded).
    QSizeF Extent() const;

    // The pane's redraw: clamps the start into the result picture's size and gives the
    // source rectangle drawn into the whole pane. Nothing changes for an empty size
    // (no result picture), and the rectangle is then empty.
    QRectF DrawRegion(QSize picture);

    // A picture was opened: the region starts at (width div 2 − 100, height div 2 − 100)
    // at zoom 1, clamped into the picture.
    void PictureOpened(QSize picture);

    // Dragging the region; `picture` is the result picture's size, empty for none.
    PreviewReaction Press(QPointF pos);
    PreviewReaction Move(QPointF pos, bool leftButton, QSize picture, int64_t nowMs);
    PreviewReaction Release();

    // Zooming the pane; the region keeps its top-left corner, the clamps apply.
    PreviewReaction Wheel(int delta, QSize picture, int64_t nowMs);
    PreviewReaction ZoomInClick(QSize picture, int64_t nowMs);
    PreviewReaction ZoomOutClick(QSize picture, int64_t nowMs);
    PreviewReaction ResetZoomClick(QSize picture, int64_t nowMs);  // the pill's percentage or the pill itself
    QString ZoomLabelText() const;  // Round(zoom × 100) + "%"

    // The debounce timer's tick: stops the timer; the preview is started for the new
    // region (generation bumped, the live-preview timer started) only when the manual brush
    // is not applying its effect, a result picture exists and an effect is selected.
    PreviewReaction DebounceFired(bool manualBrushApplying, bool hasResult, int selectedEffect);

private:
    PreviewReaction ZoomTo(double zoom, QSize picture, int64_t nowMs);

    QSizeF pane_;
    float zoom_ = 1.0f;
    int startX_ = 0, startY_ = 0;
    QPointF lastPos_;
    int64_t lastPanTime_ = 0;
    PreviewDebounce debounce_;
};

} // namespace tq
