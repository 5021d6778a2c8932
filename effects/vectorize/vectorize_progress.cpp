/*
 * Scales step counts to percentages and queues pictures for the main thread. A preview squeezes
 * its percentage into the run's window, while a full run passes it on unscaled. Pictures are
 * wrapped on the calling thread and shown later, when the queue reaches them.
 */
#include "effects/vectorize/vectorize_progress.h"

#include "engine/effect_context.h"
#include "engine/effect_host.h"
#include "gfx/image.h"
#include "gfx/main_thread.h"
#include "gfx/rounding.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace tq {

void VectProgress(const VectorizeRunState& state, int p) {
    if (state.preview)
        PreviewProgressOnly(ProgressInWindow(state.progLo, state.progSpan, p));
    else
        SafeUpdateProgress(p);
}

void VectSubProgress(const VectorizeRunState& state, int base, int span, int64_t done, int64_t total) {
    if (total <= 0) return;
    // The product is taken in double, so large counts cannot overflow: base 54, span 4 and 9 of 18
    // give 56.
    VectProgress(state, base + RoundI(static_cast<double>(span) * static_cast<double>(std::min(done, total)) /
                                      static_cast<double>(total)));
}

namespace {

void QueueShow(const SharedPicture& snap) {
    Queue([snap] {
        if (HostGet(false, [](IEffectHost& h) { return h.GetCancel(); })) return;
        ShowEffectImage(snap, -1);
    });
}

} // namespace

void PushVectFeedback(const QImage& picture) {
    if (picture.isNull()) return;
    // The copy has its own pixels, so the caller may go on drawing before the queue gets to it.
    QueueShow(MakeImage(picture.copy()));
}

void PushVectOpeningPicture(int w, int h) {
    EffectContext& run = ThreadEffectContext();
    if (run.firstPictureShown) return;
    // Set before the host test, so a run without a host also returns at once next time.
    run.firstPictureShown = true;
    if (!HasEffectHost()) return;
    QImage white(w, h, kPixelFormat);
    if (white.isNull()) return;  // only a picture to look at: no room, nothing shown
    white.fill(0xFFFFFFFFu);
    QueueShow(MakeImage(std::move(white)));
}

namespace {
std::atomic<uint32_t (*)()> g_feedbackClock{nullptr};
} // namespace

uint32_t VectFeedbackNow() {
    uint32_t (*clock)() = g_feedbackClock.load();
    return clock ? clock() : TickCount32();
}

void SetVectFeedbackClockForTesting(uint32_t (*clock)()) { g_feedbackClock = clock; }

bool VectFeedbackDue(uint32_t& tick, uint32_t now, uint32_t interval) {
    // Unsigned subtraction survives the wrap: tick 0xFFFFFFF0 and now 0x10 are 32 ms apart.
    if (now - tick < interval) return false;
    tick = now;
    return true;
}

} // namespace tq
