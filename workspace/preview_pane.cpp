/*
 * Tracks which region of a picture the pane shows and tells the caller what to do after each
 * input. Press, Move, the zoom methods and DebounceFired change the stored start, zoom or timer
 * state and return a PreviewReaction; they start no timers and draw nothing themselves. Changes of
 * start and zoom made by input pass through DrawRegion, which clamps the start against the current
 * extent. Drags and zooms restart the debounce, whose firing then asks for a new preview.
 */
#include "preview_pane.h"

#include "engine/effect_run.h"
#include "gfx/rounding.h"

#include <algorithm>

namespace tq {

QSize PreviewCropExtent(QSizeF pane, double zoom) {
    return PreviewCropExtent(QSize(RoundI(pane.width()), RoundI(pane.height())), zoom);
}

// On a side of 1000 with an extent of 225, a start of 900 runs past the end and becomes 775. When
// the side is smaller than the extent, last is 0 and the region starts at 0.
int ClampPreviewStart(int start, int side, double extent) {
    const int last = std::max(0, RoundI(side - extent));
    if (start < 0) start = 0;
    if (start >= side) start = last;
    if (start + extent > side) start = last;
    return start;
}

// A label 20 high at 25 percent gives a radius of 20 and a sweep of 90 degrees.
std::optional<ProgressRing> PreviewProgressRing(const QRectF& percentLabel, int percent) {
    if (percent <= 0 || percent >= 100) return std::nullopt;
    return ProgressRing{percentLabel.center(), percentLabel.height() / 2 + 10, -90, percent / 100.0 * 360};
}

QSizeF PreviewPane::Extent() const { return QSizeF(pane_.width() / zoom_, pane_.height() / zoom_); }

// Not a pure query: the clamped start is stored. The rectangle keeps the full extent, so it
// reaches beyond a picture smaller than the region.
QRectF PreviewPane::DrawRegion(QSize picture) {
    if (picture.isEmpty()) return QRectF();
    const QSizeF extent = Extent();
    startX_ = ClampPreviewStart(startX_, picture.width(), extent.width());
    startY_ = ClampPreviewStart(startY_, picture.height(), extent.height());
    return QRectF(QPointF(startX_, startY_), extent);
}

void PreviewPane::PictureOpened(QSize picture) {
    startX_ = picture.width() / 2 - 100;
    startY_ = picture.height() / 2 - 100;
    // Must be set before DrawRegion, since the clamp depends on the extent at the new zoom.
    zoom_ = 1.0f;
    DrawRegion(picture);
}

PreviewReaction PreviewPane::Press(QPointF pos) {
    lastPos_ = pos;
    PreviewReaction r;
    r.bumpGeneration = true;
    r.stopUpdateTimer = true;
    r.capturePointer = true;
    return r;
}

PreviewReaction PreviewPane::Move(QPointF pos, bool leftButton, QSize picture, int64_t nowMs) {
    PreviewReaction r;
    if (!leftButton || picture.isEmpty()) return r;
    // Pane distance becomes source pixels: at zoom 2 a drag of 10 moves the region by 5. It is
    // subtracted below, so the picture follows the pointer.
    const QPointF d = (pos - lastPos_) / zoom_;
    const QSizeF extent = Extent();
    const auto follow = [](int start, double delta, int side, double extent) {
        return RoundI(std::clamp(start - delta, 0.0, std::max(0.0, side - extent)));
    };
    startX_ = follow(startX_, d.x(), picture.width(), extent.width());
    startY_ = follow(startY_, d.y(), picture.height(), extent.height());
    lastPos_ = pos;
    DrawRegion(picture);
    r.redraw = true;
    // The restart interval is shorter than the debounce time, so steady dragging keeps putting the
    // preview off. Once the pointer rests, the timer is due 800 to 1000 ms after the last move.
    if (nowMs - lastPanTime_ > kPreviewDragRestartMs) {
        lastPanTime_ = nowMs;
        r.bumpGeneration = true;
        r.debounceRestarted = true;
        debounce_.Restart(nowMs);
    }
    return r;
}

PreviewReaction PreviewPane::Release() {
    PreviewReaction r;
    // Press asked for the update timer to stop. A plain click has to start it again here, while
    // after a drag the running debounce does that through DebounceFired.
    r.startUpdateTimer = !debounce_.Running();
    return r;
}

PreviewReaction PreviewPane::ZoomTo(double zoom, QSize picture, int64_t nowMs) {
    zoom_ = static_cast<float>(zoom);
    DrawRegion(picture);
    debounce_.Restart(nowMs);
    PreviewReaction r;
    r.redraw = true;
    r.zoomLabelChanged = true;
    r.debounceRestarted = true;
    return r;
}

PreviewReaction PreviewPane::Wheel(int delta, QSize picture, int64_t nowMs) {
    PreviewReaction r;
    if (!picture.isEmpty()) {
        // The two factors are reciprocal, so a notch up and one down return to about the same
        // zoom, unless a limit cut one of them. A delta of 0 zooms out.
        const double factor = delta >= 1 ? 1.1 : 0.90909094;
        r = ZoomTo(std::clamp(double(zoom_) * factor, double(kPreviewZoomMin), double(kPreviewZoomMax)), picture,
                   nowMs);
    }
    // Set without a picture too, although the zoom then stays as it is.
    r.handled = true;
    return r;
}

PreviewReaction PreviewPane::ZoomInClick(QSize picture, int64_t nowMs) {
    return ZoomTo(std::min(double(kPreviewZoomMax), double(zoom_) * 1.2), picture, nowMs);
}

PreviewReaction PreviewPane::ZoomOutClick(QSize picture, int64_t nowMs) {
    return ZoomTo(std::max(double(kPreviewZoomMin), double(zoom_) / 1.2), picture, nowMs);
}

PreviewReaction PreviewPane::ResetZoomClick(QSize picture, int64_t nowMs) { return ZoomTo(1.0, picture, nowMs); }

QString PreviewPane::ZoomLabelText() const { return QString::number(RoundI(double(zoom_) * 100)) + QLatin1Char('%'); }

PreviewReaction PreviewPane::DebounceFired(bool manualBrushApplying, bool hasResult, int selectedEffect) {
    // Stops even when no preview follows: a timer left running would stay due, and Release would
    // go on leaving the restart to it.
    debounce_.Stop();
    PreviewReaction r;
    if (!manualBrushApplying && hasResult && selectedEffect != -1) {
        r.bumpGeneration = true;
        r.startUpdateTimer = true;
    }
    return r;
}

} // namespace tq
