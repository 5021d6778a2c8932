/*
 * Keeps one drawn picture of the vector result and serves paints from it. A paint that misses
 * leaves its needs in the want fields; the build step consumes them, draws a snapshot on a pool
 * thread and stores the picture back on the main thread, so a later paint can hit. A hit needs the
 * same result signature, scale and destination size, and a stored rectangle covering the visible
 * part. Rectangles are relative to the destination's top-left, so scrolling inside the margin
 * needs no rebuild.
 */
#include "workspace/vector_view_cache.h"

#include "gfx/main_thread.h"
#include "vector/pending_vector_result.h"
#include "vector/vector_rendering.h"

#include <QObject>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

// The tolerance is a ten-thousandth of the smaller magnitude, but at least 0.0001: 2000 and
// 2000.15 count as equal (0.2 allowed), 1 and 1.001 do not.
bool Near(float a, float b) {
    return std::fabs(a - b) <= std::max(std::min(std::fabs(a), std::fabs(b)) * 0.0001f, 0.0001f);
}

} // namespace

// A setting that changes the drawing has to be part of this text, or a view drawn with its old
// value would still count as a hit.
QString VectorViewCache::VectorViewSignature() const {
    const VectorResultState s = result_.State();
    const VectorDrawMode& m = s.VectMode;
    return QString::asprintf("%d %d %d %d %d %d %d %d %d %d %d %d %d %g %g %g %g", s.VectStampCounter, s.VectTopStamp,
                             s.VectOverlayStamp, s.VectRegions.size(), m.OverlayRegions.size(), m.Overlay ? 1 : 0,
                             m.OverlayUnder ? 1 : 0, m.OverlayMultiply ? 1 : 0, m.OverlayPasses, m.PathsOnly ? 1 : 0,
                             static_cast<int32_t>(m.OverlayColor), static_cast<int32_t>(s.VectBackdrop),
                             static_cast<int32_t>(m.PathColor), double(m.OverlayWidth), double(m.OverlayOpacity),
                             double(s.VectStroke), double(m.PathWidth));
}

bool VectorViewCache::VectorViewCacheHit(const QRectF& want, float sx, float sy, float destW, float destH) const {
    if (!image_ || sig_ != VectorViewSignature()) return false;
    if (!Near(scaleX_, sx) || !Near(scaleY_, sy) || !Near(destW_, destW) || !Near(destH_, destH)) return false;
    return want.left() >= rect_.left() - 0.01 && want.top() >= rect_.top() - 0.01 &&
           want.right() <= rect_.right() + 0.01 && want.bottom() <= rect_.bottom() + 0.01;
}

bool VectorViewCache::DrawVectorView(QPainter& painter, const QRectF& dest, double density) {
    {
        const VectorResultState s = result_.State();
        if (s.VectWidth < 1 || s.VectHeight < 1) return false;
    }
    if (!(dest.width() > 0) || !(dest.height() > 0)) return false;
    const QTransform t = painter.transform();
    // Under plain scaling m21 and m12 are 0, leaving the factor times density: scale 1.5 at
    // density 2 gives 3 view pixels per painter unit.
    const float sx = static_cast<float>(density * std::sqrt(t.m11() * t.m11() + t.m21() * t.m21()));
    const float sy = static_cast<float>(density * std::sqrt(t.m12() * t.m12() + t.m22() * t.m22()));
    if (!(sx > 0) || !(sy > 0)) return false;
    // What of the destination the painter can reach, in its own units.
    QRectF local;
    if (const QPaintDevice* device = painter.device())
        local = t.inverted().mapRect(QRectF(0, 0, device->width(), device->height()));
    if (painter.hasClipping()) local &= painter.clipBoundingRect();
    QRectF visible = local & dest;
    if (visible.isEmpty()) return true;
    visible.translate(-dest.left(), -dest.top());
    const float destW = static_cast<float>(dest.width()), destH = static_cast<float>(dest.height());
    if (VectorViewCacheHit(visible, sx, sy, destW, destH)) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // The target size comes from the pixel count, not from rect_, because the build rounds up:
        // 100.3 units at scale 2 became 201 pixels, drawn 100.5 wide, so the pixels are not
        // stretched.
        painter.drawImage(QRectF(dest.left() + rect_.left(), dest.top() + rect_.top(), image_->width() / sx,
                                 image_->height() / sy),
                          *image_);
        painter.restore();
        return true;
    }
    // A later miss overwrites these fields, so just the latest paint's needs are built.
    wantRect_ = visible;
    wantDestW_ = destW;
    wantDestH_ = destH;
    wantScaleX_ = sx;
    wantScaleY_ = sy;
    requested_ = true;
    return false;
}

bool VectorViewCache::BuildPendingVectorizeViewAsync(QObject* context, std::function<void()> done) {
    // During a build the request stays recorded and can be started once that build has ended.
    if (!requested_ || building_) return false;
    requested_ = false;
    const float sx = wantScaleX_, sy = wantScaleY_, destW = wantDestW_, destH = wantDestH_;
    const QRectF visible = wantRect_;
    {
        const VectorResultState s = result_.State();
        if (s.VectWidth < 1 || s.VectHeight < 1) return false;
    }
    if (!(destW > 0) || !(destH > 0) || VectorViewCacheHit(visible, sx, sy, destW, destH)) return false;
    QRectF want;
    bool fits = false;
    // Tries half the visible size as margin on each side, then a quarter, then none, cut to the
    // destination. A visible part of 4000 x 2000 pixels inside a large destination fails at 8000 x
    // 4000 and 6000 x 3000, and fits without margin at 8,000,000 pixels.
    for (const double m : {0.5, 0.25, 0.0}) {
        want = visible.adjusted(-m * visible.width(), -m * visible.height(), m * visible.width(), m * visible.height()) &
               QRectF(0, 0, destW, destH);
        const double w = want.width() * sx, h = want.height() * sy;
        if (w * h <= double(kMaxViewPixels) && w <= kMaxViewSide && h <= kMaxViewSide) {
            fits = true;
            break;
        }
    }
    if (!fits) return false;
    const int pw = std::max(1, static_cast<int>(std::ceil(want.width() * sx)));
    const int ph = std::max(1, static_cast<int>(std::ceil(want.height() * sy)));
    // Snapshot and signature are taken together on the main thread, so the signature describes
    // exactly what the pool thread draws.
    VectorDrawSnap snap = result_.SnapshotVectorResult();
    const QString sig = VectorViewSignature();
    building_ = true;
    // A null guard alone could mean either no context or a destroyed one; this flag tells them
    // apart.
    const bool guarded = context != nullptr;
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([this, snap = std::move(snap), pw, ph, sx, sy, destW, destH, want, sig, guarded,
                                          guard, done = std::move(done)]() mutable {
        SharedPicture view;
        try {
            Surface surface = MakeSurface(pw, ph);
            if (!surface.isNull()) {
                bool drawn = false;
                {
                    QPainter p(&surface);
                    // Scaling first lets the shift be given in destination units; the corner of
                    // `want` then lands on pixel 0,0 and the rest of the result falls outside the
                    // surface.
                    p.scale(sx, sy);
                    p.translate(-want.left(), -want.top());
                    drawn = RenderVectorResult(snap, p, QRectF(0, 0, destW, destH), true);
                }
                if (drawn) view = MakeImage(std::move(surface));
            }
        } catch (...) {
            // An exception must not leave the pool thread; with a nil view the queued part still
            // runs and clears building_.
            view = nullptr;
        }
        snap = VectorDrawSnap{};
        Queue([this, view = std::move(view), want, sx, sy, destW, destH, sig, guarded, guard, done = std::move(done)] {
            if (guarded && !guard) return;  // the cache went with its window
            building_ = false;
            // A result changed during the build makes the view stale, so it is dropped. building_
            // is already false here, which lets `done` start the next build.
            if (view && VectorViewSignature() == sig) {
                image_ = view;
                rect_ = want;
                destW_ = destW;
                destH_ = destH;
                scaleX_ = sx;
                scaleY_ = sy;
                sig_ = sig;
                ++serial_;
            }
            if (done) done();
        });
    });
    return true;
}

// A running build is not stopped; it still stores its view if the signature matches at its end.
void VectorViewCache::ClearVectorView() {
    image_ = nullptr;
    sig_.clear();
    requested_ = false;
}

} // namespace tq
