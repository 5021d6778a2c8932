/*
 * Keeps one smoothed layer in a function-local static, with the source and slider value that
 * produced it. Lookups copy the kept entry under the run lock and compare sources after releasing
 * it; storing and clearing replace the whole entry under the same lock.
 */
#include "effects/stylize/cartoon_smoothing_cache.h"

#include "engine/effect_run.h"

#include <cstring>
#include <mutex>

namespace tq {

namespace {

struct KeptSmoothing {
    SharedPicture source;
    int smoothing = -1;
    QImage smoothed;
};

KeptSmoothing& Kept() {
    static KeptSmoothing kept;
    return kept;
}

} // namespace

QImage FindCartoonSmoothing(const SharedPicture& source, int smoothing) {
    if (!source) return QImage();
    SharedPicture keptSource;
    QImage smoothed;
    {
        std::lock_guard<std::recursive_mutex> lock(EffectRunLock());
        // An empty or cleared slot has a null source, so it misses here.
        if (Kept().smoothing != smoothing || !Kept().source) return QImage();
        keptSource = Kept().source;
        smoothed = Kept().smoothed;
    }
    // Compared outside the lock; both pictures are never written.
    if (keptSource != source && !SamePixels(*keptSource, *source)) return QImage();
    return smoothed;
}

void KeepCartoonSmoothing(const SharedPicture& source, int smoothing, const QImage& smoothed) {
    std::lock_guard<std::recursive_mutex> lock(EffectRunLock());
    Kept() = {source, smoothing, smoothed};
}

void ClearCartoonSmoothing() {
    std::lock_guard<std::recursive_mutex> lock(EffectRunLock());
    Kept() = {};
}

} // namespace tq
