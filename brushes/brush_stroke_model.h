#pragma once
// The manual brush's strokes without widgets: pointer positions in canvas points are
// stamped into a picture-sized live surface along the path (one stamp per fifth of
// the brush size), a finished stroke is merged into the mask, and Ctrl early in a
// stroke turns it into a pan. The mask's alpha is the brush coverage that the brushed
// effect and the smart eraser read.
#include "brushes/brush_stamp.h"
#include "gfx/image.h"

#include <QPointF>
#include <QRectF>
#include <QSize>

#include <cstdint>

namespace tq {

struct BrushTip {
    float size = 100;      // diameter in canvas points
    float softness = 0.5f; // 0..1
    bool eraser = false;
};

class BrushStrokeModel {
public:
    static constexpr uint32_t kCtrlPanWindowMs = 300;

    void SetTip(const BrushTip& tip);
    const BrushTip& Tip() const { return tip_; }
    const QImage& Stamp() const { return stamp_; }

    // The picture's size and where it is shown on the canvas. A new size makes fresh
    // surfaces and drops strokes not yet applied (returns true then); an empty size
    // leaves everything as it is.
    bool Sync(QSize picture, const QRectF& pictureRect);
    // Drops the surfaces so that the next Sync makes fresh ones.
    void ForgetPicture();
    QSize PictureSize() const { return size_; }
    QRectF PictureRect() const { return rect_; }
    bool HasSurfaces() const { return !mask_.isNull() && !live_.isNull(); }

    // A left press: starts a stroke with one stamp (false when there are no surfaces or
    // a stroke is being applied).
    bool Begin(QPointF at, uint32_t tick);
    // A pointer move while drawing: stamps along the path from the last stamp; returns
    // the canvas area to repaint.
    QRectF MoveTo(QPointF at);
    // The Ctrl rule: Ctrl within 300 ms of the start abandons the stroke (true; the
    // caller pans instead). A later Ctrl changes nothing.
    bool SwitchToPan(bool ctrl, uint32_t tick);
    // The release: the stroke reaches `at`, is merged into the mask and handed over
    // (applying until ResetMask). False when no stroke was being drawn.
    bool End(QPointF at);
    // Leaving the canvas mid-stroke: merged into the mask, not handed over.
    void Leave(QPointF at);
    // Ends the applying state and clears the mask and the live stroke.
    void ResetMask();

    bool Drawing() const { return drawing_; }
    bool Applying() const { return applying_; }
    bool HasLastStamp() const { return hasLast_; }
    QPointF LastStamp() const { return last_; }
    // The mask as of the last merge (nil when nothing was merged) and its bounds.
    SharedPicture FrozenMask() const { return frozen_; }
    QRectF MaskBounds() const;
    const QImage& LiveSurface() const { return live_; }
    // The square around a stamp at a canvas point that its drawing touches.
    QRectF StampDirtyRect(QPointF at) const;

private:
    void StampAt(QPointF at);
    void StampTo(QPointF at);
    void Commit(QPointF pointer);
    // Clears what the live stroke painted (only that part of the surface).
    void ClearLive();

    BrushTip tip_;
    QImage stamp_ = MakeBrushStamp(100, 0.5f, false);
    QSize size_;
    QRectF rect_;
    Surface mask_, live_;
    QRect liveDirty_;  // the part of the live surface the stroke painted
    QRect maskDirty_;  // the part of the mask the strokes painted
    SharedPicture frozen_;
    QPointF last_;
    bool hasLast_ = false;
    bool drawing_ = false;
    bool applying_ = false;
    uint32_t strokeStart_ = 0;
};

} // namespace tq
