#pragma once
// The vector view: while the picture owning the vector result is shown magnified, the
// canvas shows the result drawn at the screen's real pixel density instead of the
// enlarged raster. This keeps the one cached view (the visible part with a margin), tells
// whether it serves a paint, records what a paint needed when it did not, and builds the
// view on a pool thread, one build at a time. Main thread only; the build works on a
// snapshot of the result.
#include "gfx/image.h"

#include <QRectF>
#include <QString>

#include <functional>

class QObject;
class QPainter;

namespace tq {

class PendingVectorResult;

class VectorViewCache {
public:
    static constexpr int64_t kMaxViewPixels = 8388608;
    static constexpr int kMaxViewSide = 8192;

    explicit VectorViewCache(PendingVectorResult& result) : result_(result) {}

    // Draws the cached view when it covers the visible part of `dest` (the whole
    // picture at the current zoom, in the painter's units) at the painter's scale: True.
    // Else records the request and answers False. True without drawing when nothing of
    // `dest` is visible.
    // `density`: device pixels per painter pixel beyond the painter's own transform
    // (a widget painter's device pixel ratio).
    bool DrawVectorView(QPainter& painter, const QRectF& dest, double density = 1.0);
    // Starts a background build for the recorded request (consumed here); False when
    // none is recorded, one is running, the view already covers it or it is too large
    // even without margin. `done` runs on the main thread after the build (also when
    // nothing was stored), unless `context` is gone by then: the object the cache lives
    // in (without one the cache must outlive the build).
    bool BuildPendingVectorizeViewAsync(QObject* context, std::function<void()> done);
    bool VectorViewPending() const { return requested_; }
    int VectorViewVersion() const { return serial_; }
    bool Building() const { return building_; }
    void ClearVectorView();
    // The state of the result the view shows (its size aside).
    QString VectorViewSignature() const;
    bool VectorViewCacheHit(const QRectF& want, float sx, float sy, float destW, float destH) const;

    // The stored view and the part of the destination it covers.
    const SharedPicture& ViewImage() const { return image_; }
    QRectF ViewRect() const { return rect_; }

private:
    PendingVectorResult& result_;
    SharedPicture image_;
    QRectF rect_;
    float destW_ = 0, destH_ = 0, scaleX_ = 0, scaleY_ = 0;
    QString sig_;
    int serial_ = 0;
    bool requested_ = false;
    QRectF wantRect_;
    float wantDestW_ = 0, wantDestH_ = 0, wantScaleX_ = 0, wantScaleY_ = 0;
    bool building_ = false;
};

} // namespace tq
