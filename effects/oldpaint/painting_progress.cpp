/*
 * Routes a painter's progress either to the preview or to the progress bar and window.
 */
#include "effects/oldpaint/painting_progress.h"

#include "engine/effect_context.h"
#include "engine/effect_host.h"
#include "gfx/main_thread.h"

namespace tq {

void ShowPaintingProgress(QImage& dest, int32_t percent, bool preview) {
    const int32_t p = percent <= 0 ? 1 : percent;
    if (preview) {
        SafeUpdatePreview(&dest, p);
        return;
    }
    SafeUpdateProgress(p);
    // The painter goes on drawing in dest, so the queued call needs its own copy.
    const SharedPicture shown = MakeImage(dest.copy());
    Queue([shown] {
        if (HasEffectHost()) ShowEffectImage(shown, -1);
    });
}

} // namespace tq
