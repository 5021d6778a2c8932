#include "preview_pane.h"

#include "engine/effect_run.h"
#include "gfx/rounding.h"

#include <algorithm>

namespace tq {

QSize PreviewCropExtent(QSizeF pane, double zoom) {
    return PreviewCropExtent(QSize(RoundI(pane.width()), RoundI(pane.height())), zoom);
}

int ClampPreviewStart(int start, int side, double extent) {
    const int last = std::max(0, RoundI(side - extent));
    if (start < 0) start = 0;
    if (start >= side) start = last;
    if (start + extent > side) start = last;
    return start;
}

std::optional<TProgressRing> PreviewProgressRing(const QRectF& percentLabel, int percent) {
    if (percent <= 0 || percent >= 100) return std::nullopt;
    return TProgressRing{percentLabel.center(), percentLabel.height() / 2 + 10, -90, percent / 100.0 * 360};
}

QSizeF TPreviewPane::Extent() const { return QSizeF(pane_.width() / zoom_, pane_.height() / zoom_); }

QRectF TPreviewPane::DrawRegion(QSize picture) {
    if (picture.isEmpty()) return QRectF();
    const QSizeF extent = Extent();
    startX_ = ClampPreviewStart(startX_, picture.width(), extent.width());
    startY_ = ClampPreviewStart(startY_, picture.height(), extent.height());
    return QRectF(QPointF(startX_, startY_), extent);
}

void TPreviewPane::PictureOpened(QSize picture) {
    startX_ = picture.width() / 2 - 100;
    startY_ = picture.height() / 2 - 100;
    zoom_ = 1.0f;
    DrawRegion(picture);
}

TPreviewReaction TPreviewPane::Press(QPointF pos) {
    lastPos_ = pos;
    TPreviewReaction r;
    r.bumpGeneration = true;
    r.stopUpdateTimer = true;
    r.capturePointer = true;
    return r;
}

TPreviewReaction TPreviewPane::Move(QPointF pos, bool leftButton, QSize picture, int64_t nowMs) {
    TPreviewReaction r;
    if (!leftButton || picture.isEmpty()) return r;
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
    if (nowMs - lastPanTime_ > kPreviewDragRestartMs) {
        lastPanTime_ = nowMs;
        r.bumpGeneration = true;
        r.debounceRestarted = true;
        debounce_.Restart(nowMs);
    }
    return r;
}

TPreviewReaction TPreviewPane::Release() {
    TPreviewReaction r;
    r.startUpdateTimer = !debounce_.Running();
    return r;
}

TPreviewReaction TPreviewPane::ZoomTo(double zoom, QSize picture, int64_t nowMs) {
    zoom_ = static_cast<float>(zoom);
    DrawRegion(picture);
    debounce_.Restart(nowMs);
    TPreviewReaction r;
    r.redraw = true;
    r.zoomLabelChanged = true;
    r.debounceRestarted = true;
    return r;
}

TPreviewReaction TPreviewPane::Wheel(int delta, QSize picture, int64_t nowMs) {
    TPreviewReaction r;
    if (!picture.isEmpty()) {
        const double factor = delta >= 1 ? 1.1 : 0.90909094;
        r = ZoomTo(std::clamp(double(zoom_) * factor, double(kPreviewZoomMin), double(kPreviewZoomMax)), picture,
                   nowMs);
    }
    r.handled = true;
    return r;
}

TPreviewReaction TPreviewPane::ZoomInClick(QSize picture, int64_t nowMs) {
    return ZoomTo(std::min(double(kPreviewZoomMax), double(zoom_) * 1.2), picture, nowMs);
}

TPreviewReaction TPreviewPane::ZoomOutClick(QSize picture, int64_t nowMs) {
    return ZoomTo(std::max(double(kPreviewZoomMin), double(zoom_) / 1.2), picture, nowMs);
}

TPreviewReaction TPreviewPane::ResetZoomClick(QSize picture, int64_t nowMs) { return ZoomTo(1.0, picture, nowMs); }

QString TPreviewPane::ZoomLabelText() const { return QString::number(RoundI(double(zoom_) * 100)) + QLatin1Char('%'); }

TPreviewReaction TPreviewPane::DebounceFired(bool manualBrushApplying, bool hasResult, int selectedEffect) {
    debounce_.Stop();
    TPreviewReaction r;
    if (!manualBrushApplying && hasResult && selectedEffect != -1) {
        r.bumpGeneration = true;
        r.startUpdateTimer = true;
    }
    return r;
}

} // namespace tq
