#include "effects/vectorize/vectorize_progress.h"

#include "engine/effect_context.h"
#include "gfx/rounding.h"

#include <algorithm>

namespace tq {

void VectProgress(const VectorizeRunState& state, int p) {
    if (state.preview)
        PreviewProgressOnly(ProgressInWindow(state.progLo, state.progSpan, p));
    else
        SafeUpdateProgress(p);
}

void VectSubProgress(const VectorizeRunState& state, int base, int span, int64_t done, int64_t total) {
    if (total <= 0) return;
    VectProgress(state, base + RoundI(static_cast<double>(span) * static_cast<double>(std::min(done, total)) /
                                      static_cast<double>(total)));
}

} // namespace tq
