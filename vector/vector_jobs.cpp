/*
 * Draws the pending vector result on the global thread pool and hands the picture back through a
 * queued call; rotating and resizing are built on that one render. The snapshot is taken on the
 * calling thread, so the pool task works from it and not from the live result. Rotation changes
 * the data first and then draws it, while resizing draws first and scales the data only when the
 * picture arrives. Both note the stamp under the result's lock and compare it on arrival, so a
 * picture of an outdated state does not become the owner.
 */
#include "vector/vector_jobs.h"

#include "gfx/main_thread.h"
#include "gfx/rotated_size.h"
#include "vector/pending_vector_result.h"
#include "vector/vector_rendering.h"
#include "vector/vector_rotation.h"
#include "vector/vector_scaling.h"

#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <cmath>
#include <memory>
#include <mutex>

namespace tq {

void RenderVectorizeToImageAsync(PendingVectorResult& result, int width, int height, QObject* context,
                                 VectorPictureDone done) {
    if (width < 1 || height < 1) {
        if (done) done(nullptr);
        return;
    }
    VectorDrawSnap snap = result.SnapshotVectorResult();
    // A QPointer is null both when no context was given and when the context has died; this flag
    // keeps the two cases apart.
    const bool guarded = context != nullptr;
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([snap = std::move(snap), width, height, guarded, guard,
                                          done = std::move(done)]() mutable {
        SharedPicture picture;
        // An exception becomes a nil picture, so the queued step still runs and `done` learns of
        // the failure.
        try {
            picture = RenderSnapshotToImage(snap, width, height, true);
        } catch (...) {
            picture = nullptr;
        }
        Queue([picture = std::move(picture), guarded, guard, done = std::move(done)] {
            if (guarded && !guard) return;
            if (done) done(picture);
        });
    });
}

void RotateVectorizeResultAsync(PendingVectorResult& result, const SharedPicture& image, float angleDeg, bool crop,
                                QObject* context, VectorPictureDone done) {
    // The negated comparison also refuses a NaN angle.
    if (!(std::fabs(angleDeg) >= 0.001f) || !result.VectorResultMatchesImage(image)) {
        if (done) done(nullptr);
        return;
    }
    int stamp = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(result.Lock());
        const VectorResultState& s = result.Locked();
        const QSize size = RotatedSize(s.VectWidth, s.VectHeight, angleDeg, crop);
        result.ArchiveVectorGeneration();
        if (!RotateVectorResult(result, size.width(), size.height(), angleDeg)) {
            if (done) done(nullptr);
            return;
        }
        result.Locked().VectOwnerImage = nullptr;
        // Read after the archive and the turn, so a stamp change made by either is not mistaken
        // for a later edit.
        stamp = result.Locked().VectStampCounter;
    }
    const QSize size(result.State().VectWidth, result.State().VectHeight);
    // The callback holds `result` by reference, so `result` must outlive the job.
    RenderVectorizeToImageAsync(result, size.width(), size.height(), context,
                                [&result, stamp, done = std::move(done)](const SharedPicture& picture) {
                                    bool taken = false;
                                    if (picture) {
                                        std::lock_guard<std::recursive_mutex> guard(result.Lock());
                                        if (result.Locked().VectStampCounter == stamp) {
                                            result.TakeNewStampLocked();
                                            result.Locked().VectOwnerImage = picture;
                                            taken = true;
                                        }
                                    }
                                    if (done) done(taken ? picture : nullptr);
                                });
}

void ResizeVectorizeResultAsync(PendingVectorResult& result, const SharedPicture& image, int newWidth, int newHeight,
                                QObject* context, VectorPictureDone done) {
    if (newWidth < 1 || newHeight < 1 || !result.VectorResultMatchesImage(image)) {
        if (done) done(nullptr);
        return;
    }
    float sx = 1, sy = 1;
    int stamp = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(result.Lock());
        const VectorResultState& s = result.Locked();
        // The cast comes before the division to keep the fraction: 800 wide drawn at 400 gives
        // 0.5, not 0.
        sx = static_cast<float>(newWidth) / s.VectWidth;
        sy = static_cast<float>(newHeight) / s.VectHeight;
        stamp = s.VectStampCounter;
    }
    RenderVectorizeToImageAsync(
        result, newWidth, newHeight, context,
        [&result, image, newWidth, newHeight, sx, sy, stamp, done = std::move(done)](const SharedPicture& picture) {
            bool taken = false;
            if (picture) {
                std::lock_guard<std::recursive_mutex> guard(result.Lock());
                if (result.Locked().VectStampCounter == stamp && result.Locked().VectOwnerImage == image) {
                    // The data is scaled only here, so a failed or outdated drawing leaves the
                    // result at its old size.
                    ScaleVectorResult(result, newWidth, newHeight, sx, sy);
                    result.Locked().VectOwnerImage = picture;
                    taken = true;
                }
            }
            if (done) done(taken ? picture : nullptr);
        });
}

} // namespace tq
