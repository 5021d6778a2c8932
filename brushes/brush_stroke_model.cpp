/*
 * Turns pointer positions into brush coverage in picture pixels. After SetTip and Sync have
 * prepared the stamp and surfaces, Begin, MoveTo and End drop stamps on the live surface, and
 * Commit merges that into the mask and publishes a frozen copy. End also sets the applying state,
 * which blocks Begin until ResetMask. Leave merges without that state, so the next stroke adds to
 * the same mask. The dirty rectangles limit merging and clearing to painted pixels.
 */
#include "brushes/brush_stroke_model.h"

#include "brushes/brush_crop.h"
#include "gfx/resample.h"

#include <QLineF>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tq {

void BrushStrokeModel::SetTip(const BrushTip& tip) {
    tip_ = tip;
    stamp_ = MakeBrushStamp(tip.size, tip.softness, tip.eraser);
}

bool BrushStrokeModel::Sync(QSize picture, const QRectF& pictureRect) {
    if (picture.isEmpty()) return false;
    rect_ = pictureRect;
    // With an unchanged size only the shown rectangle is updated, so moving or zooming the picture
    // keeps the strokes painted so far.
    if (picture == size_ && HasSurfaces()) return false;
    size_ = picture;
    mask_ = MakeSurface(picture.width(), picture.height());
    live_ = MakeSurface(picture.width(), picture.height());
    liveDirty_ = maskDirty_ = QRect();
    frozen_.reset();
    hasLast_ = false;
    drawing_ = false;
    return true;
}

void BrushStrokeModel::ForgetPicture() {
    size_ = QSize();
    mask_ = Surface();
    live_ = Surface();
    liveDirty_ = maskDirty_ = QRect();
    frozen_.reset();
    hasLast_ = false;
    drawing_ = false;
}

QRectF BrushStrokeModel::StampDirtyRect(QPointF at) const {
    const double r = tip_.size / 2.0 + 4.0;
    return QRectF(QPointF(at.x() - r, at.y() - r), QPointF(at.x() + r, at.y() + r));
}

void BrushStrokeModel::StampAt(QPointF at) {
    if (stamp_.isNull() || live_.isNull() || size_.isEmpty() || rect_.width() <= 0) return;
    // Canvas points per picture pixel, taken from the width alone and used on both axes, so the
    // picture must be shown in its own proportions. A 2000-pixel picture shown 500 points wide
    // gives 0.25, and a 102-pixel stamp then reaches h = 204 picture pixels to each side.
    const double s = rect_.width() / size_.width();
    if (s <= 0) return;
    const double ix = (at.x() - rect_.left()) / s, iy = (at.y() - rect_.top()) / s;
    const double h = (stamp_.width() / s) / 2.0;
    if (ix < -h || iy < -h || ix > size_.width() + h || iy > size_.height() + h) return;
    // Clipping to the surface matters beyond drawing: ClearLive and Commit use this rectangle
    // unchecked for their row offsets.
    liveDirty_ |= QRectF(ix - h, iy - h, 2 * h, 2 * h).toAlignedRect().adjusted(-2, -2, 2, 2).intersected(live_.rect());
    QTransform t;
    t.translate(ix - h, iy - h);
    // QTransform applies the later call to the points first, so the stamp is scaled and then moved
    // by an offset in picture pixels.
    t.scale(1.0 / s, 1.0 / s);
    DrawImageTransformed(live_, stamp_, t, ResampleFilter::Mitchell);
}

void BrushStrokeModel::StampTo(QPointF at) {
    if (!hasLast_) {
        StampAt(at);
        last_ = at;
        hasLast_ = true;
        return;
    }
    const double dx = at.x() - last_.x(), dy = at.y() - last_.y();
    const double dist = std::sqrt(dx * dx + dy * dy);
    const double spacing = std::max(1.0, 0.2 * tip_.size);
    // last_ stays where it is on a short move, so small moves add up until they reach one spacing.
    if (dist < spacing) return;
    // With size 100 the spacing is 20; a move of 50 gives n = 2 and stamps at 25 and 50, the last
    // one exactly on the pointer.
    const int n = std::max(1, int(dist / spacing));
    for (int i = 1; i <= n; ++i) StampAt(QPointF(last_.x() + dx * i / n, last_.y() + dy * i / n));
    last_ = at;
}

void BrushStrokeModel::ClearLive() {
    if (live_.isNull() || liveDirty_.isEmpty()) return;
    const size_t bytes = static_cast<size_t>(liveDirty_.width()) * 4;
    for (int y = liveDirty_.top(); y <= liveDirty_.bottom(); ++y)
        std::memset(live_.scanLine(y) + static_cast<size_t>(liveDirty_.left()) * 4, 0, bytes);
    liveDirty_ = QRect();
}

bool BrushStrokeModel::Begin(QPointF at, uint32_t tick) {
    if (applying_ || !HasSurfaces()) return false;
    drawing_ = true;
    strokeStart_ = tick;
    ClearLive();
    hasLast_ = false;
    StampAt(at);
    last_ = at;
    hasLast_ = true;
    return true;
}

QRectF BrushStrokeModel::MoveTo(QPointF at) {
    if (!drawing_ || live_.isNull()) return {};
    // The area has to be worked out before StampTo, which moves last_ and would lose the start of
    // the segment.
    QRectF area = StampDirtyRect(at);
    if (hasLast_) area = area.united(StampDirtyRect(last_));
    StampTo(at);
    return area;
}

bool BrushStrokeModel::SwitchToPan(bool ctrl, uint32_t tick) {
    // Unsigned subtraction keeps the elapsed time right even when the tick counter wraps past zero
    // during the stroke.
    if (!drawing_ || !ctrl || tick - strokeStart_ >= kCtrlPanWindowMs) return false;
    drawing_ = false;
    ClearLive();
    hasLast_ = false;
    return true;
}

void BrushStrokeModel::Commit(QPointF pointer) {
    if (mask_.isNull() || live_.isNull()) return;
    // StampTo skips a remainder shorter than the spacing; this stamp closes that gap. The
    // comparison avoids stamping the same spot twice, which would thicken a soft edge.
    if (hasLast_ && pointer != last_) StampAt(pointer);
    if (!liveDirty_.isEmpty()) {
        // The frozen mask shares the pixels: a later merge copies them first (the
        // worker may still read them), a reset starts a new surface instead.
        QPainter p(&mask_);
        p.drawImage(liveDirty_.topLeft(), live_, liveDirty_);
        maskDirty_ |= liveDirty_;
    }
    // Must come before ClearLive and after the merge, so that the frozen picture contains the
    // stroke just finished.
    frozen_ = MakeImage(mask_);
    ClearLive();
    hasLast_ = false;
}

bool BrushStrokeModel::End(QPointF at) {
    if (!drawing_ || applying_) return false;
    drawing_ = false;
    StampTo(at);
    Commit(at);
    applying_ = true;
    return true;
}

void BrushStrokeModel::Leave(QPointF at) {
    if (!drawing_) return;
    drawing_ = false;
    Commit(at);
}

void BrushStrokeModel::ResetMask() {
    applying_ = false;
    // Releasing the model's own reference first lets isDetached below report whether somebody else
    // still holds the pixels.
    frozen_.reset();
    if (!mask_.isNull() && !maskDirty_.isEmpty()) {
        if (mask_.isDetached()) {
            const size_t bytes = static_cast<size_t>(maskDirty_.width()) * 4;
            for (int y = maskDirty_.top(); y <= maskDirty_.bottom(); ++y)
                std::memset(mask_.scanLine(y) + static_cast<size_t>(maskDirty_.left()) * 4, 0, bytes);
        } else {
            // Pixels still shared are left to their holder; writing through scanLine would copy
            // the whole mask only to blank part of it.
            mask_ = MakeSurface(size_.width(), size_.height());
        }
    }
    maskDirty_ = QRect();
    ClearLive();
    hasLast_ = false;
}

QRectF BrushStrokeModel::MaskBounds() const { return MaskBoundsOf(frozen_); }

} // namespace tq
