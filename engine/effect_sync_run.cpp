/*
 * Runs one effect to completion on the calling thread. A full run first archives the pending
 * vector result; then the brush sheet is prepared where needed, the routine looked up and the
 * picture size checked. Only after these checks is the run prepared, the routine called and the
 * kept picture multiplied into the destination.
 */
#include "engine/effect_sync_run.h"

#include "engine/effect_admission.h"
#include "engine/effect_dispatch.h"
#include "engine/effect_run.h"
#include "engine/engine_hooks.h"
#include "engine/kept_pictures.h"
#include "gfx/image.h"
#include "gfx/main_thread.h"
#include "vector/pending_vector_result.h"

namespace tq {

void ProcessEffectOnSurface(const SharedPicture& source, QImage& dest, int effectNumber, int p1, int p2, int p3,
                            int p4, int p5, bool preview) {
    ThreadEffectContext().isPreview = preview;
    const EngineHooks& hooks = Hooks();
    if (!preview) {
        // The manual brush collects a patch on the pending result: left as it is.
        PendingVectorResult& vector = TheVectorResult();
        // Held across both the mode test and the archiving, so the two act as one step under this
        // lock.
        std::lock_guard<std::recursive_mutex> lock(vector.Lock());
        if (!vector.PatchMode()) vector.ArchiveAndEmpty();
    }
    if ((effectNumber == 302 || effectNumber == 303 || effectNumber == 304 || effectNumber == 307) &&
        hooks.prepareBrushSheet)
        Synchronize([&] { hooks.prepareBrushSheet(effectNumber); });
    const EffectProc proc = FindEffectProc(effectNumber);
    if (!proc) return;
    // Too small a picture for the effect: it comes back as it was, never blank.
    if (BelowEffectMinimum(effectNumber, source ? source->size() : QSize())) {
        if (source) CopyIntoSurface(dest, *source);
        return;
    }
    // Raised before PrepareEffectRun, because a full run waits there for previews; the early
    // returns above leave the count untouched.
    if (preview) RunningPreviewCount++;
    try {
        PrepareEffectRun(preview);
        SharedPicture kept = KeptPictureFor(effectNumber, preview);
        proc(source, dest, p1, p2, p3, p4, p5, preview);
        MultiplyKeptPicture(kept, dest);
    } catch (...) {
        // Also reached when PrepareEffectRun throws; a preview count left raised would hold up
        // later full runs.
        EndEffectRun();
        if (preview) RunningPreviewCount--;
        throw;
    }
    EndEffectRun();
    if (preview) RunningPreviewCount--;
}

} // namespace tq
