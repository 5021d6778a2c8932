#pragma once
// Progress of a Vectorize run: previews and nested runs report inside their window.
#include "effects/vectorize/vectorize_run_state.h"

namespace tq {

void VectProgress(const VectorizeRunState& state, int p);
// Base + Round(span * min(done, total) / total); nothing when total <= 0.
void VectSubProgress(const VectorizeRunState& state, int base, int span, int64_t done, int64_t total);

} // namespace tq
