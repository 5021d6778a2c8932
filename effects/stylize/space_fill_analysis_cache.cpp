#include "effects/stylize/space_fill_analysis_cache.h"

#include "engine/effect_run.h"

#include <cstring>
#include <mutex>
#include <utility>

namespace tq {

namespace {

struct KeptAnalysis {
    SharedPicture source;
    SpaceFillAnalysis analysis;
};

KeptAnalysis& Kept() {
    static KeptAnalysis kept;
    return kept;
}

} // namespace

bool TakeSpaceFillAnalysis(const SharedPicture& source, QSize size, SpaceFillAnalysis& out) {
    if (!source) return false;
    KeptAnalysis taken;
    {
        std::lock_guard<std::recursive_mutex> lock(EffectRunLock());
        if (!Kept().source) return false;
        taken = std::exchange(Kept(), KeptAnalysis());
    }
    // Compared outside the lock; both pictures are never written. Another picture's
    // analysis is dropped here.
    if (taken.analysis.work.size() != size) return false;
    if (taken.source != source && !SamePixels(*taken.source, *source)) return false;
    out = std::move(taken.analysis);
    return true;
}

void KeepSpaceFillAnalysis(const SharedPicture& source, SpaceFillAnalysis&& analysis) {
    KeptAnalysis kept{source, std::move(analysis)};
    std::lock_guard<std::recursive_mutex> lock(EffectRunLock());
    std::swap(Kept(), kept);
    // What was kept before is released after the lock, with `kept`.
}

void ClearSpaceFillAnalysis() {
    KeptAnalysis released;
    std::lock_guard<std::recursive_mutex> lock(EffectRunLock());
    std::swap(Kept(), released);
}

} // namespace tq
