#pragma once
// Progress of a Vectorize run: previews and nested runs report inside their window.
#include "effects/vectorize/vectorize_run_state.h"

#include <QImage>

#include <cstdint>

namespace tq {

void VectProgress(const VectorizeRunState& state, int p);
// Base + Round(span * min(done, total) / total); nothing when total <= 0.
void VectSubProgress(const VectorizeRunState& state, int base, int span, int64_t done, int64_t total);


// Shows a copy of `picture` as the current image, queued to the main thread and never
// waited for; dropped when the run is cancelled by the time it comes up. Nothing for a
// null picture.
void PushVectFeedback(const QImage& picture);
// Full runs, once per run of the engine: an opaque white w x h picture as the first
// one shown (only when there is a window to show it).
void PushVectOpeningPicture(int w, int h);
// True when at least `interval` ms passed from `tick` to `now` (32-bit milliseconds,
// wrapping); then `tick` becomes `now`.
bool VectFeedbackDue(uint32_t& tick, uint32_t now, uint32_t interval);
// The clock of those intervals: TickCount32, or a test's own clock (nullptr: back to
// TickCount32).
uint32_t VectFeedbackNow();
void SetVectFeedbackClockForTesting(uint32_t (*clock)());

} // namespace tq
