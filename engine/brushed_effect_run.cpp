/*
 * Ties the setup and teardown of an effect run to an object's lifetime, so that Run can be called
 * many times in between. Run looks up the routine, hands pictures below the minimum back
 * unchanged, and otherwise lets the routine draw before the kept picture is multiplied in.
 */
#include "engine/brushed_effect_run.h"

#include "engine/effect_admission.h"
#include "engine/effect_context.h"
#include "engine/effect_dispatch.h"
#include "engine/effect_run.h"
#include "engine/engine_hooks.h"
#include "engine/kept_pictures.h"
#include "gfx/main_thread.h"
#include "vector/pending_vector_result.h"

namespace tq {

BrushedEffectRun::BrushedEffectRun(int effectNumber) : effect_(effectNumber) {
    ThreadEffectContext().isPreview = false;
    {
        // While the brush collects a patch the pending result stays as it is.
        PendingVectorResult& vector = TheVectorResult();
        // Held over both the test and the archiving, so the patch mode cannot change in between
        // under the same lock.
        std::lock_guard<std::recursive_mutex> lock(vector.Lock());
        if (!vector.PatchMode()) vector.ArchiveAndEmpty();
    }
    const EngineHooks& hooks = Hooks();
    if ((effect_ == 302 || effect_ == 303 || effect_ == 304 || effect_ == 307) && hooks.prepareBrushSheet)
        Synchronize([&] { hooks.prepareBrushSheet(effect_); });
    PrepareEffectRun(false);
}

BrushedEffectRun::~BrushedEffectRun() { EndEffectRun(); }

void BrushedEffectRun::Run(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5) {
    ThreadEffectContext().isPreview = false;
    const EffectProc proc = FindEffectProc(effect_);
    if (!proc) return;
    // A null source counts as QSize(), which is -1 x -1, and so ends here with dest untouched.
    if (BelowEffectMinimum(effect_, source ? source->size() : QSize())) {
        if (source) CopyIntoSurface(dest, *source);
        return;
    }
    // Fetched before the routine runs, applied only after it has filled dest.
    SharedPicture kept = KeptPictureFor(effect_, false);
    proc(source, dest, p1, p2, p3, p4, p5, false);
    MultiplyKeptPicture(kept, dest);
}

} // namespace tq
