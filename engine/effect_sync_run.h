#pragma once
// Synchronous effect run on the caller's thread, for scripts, the manual brush,
// benchmarks and the headless mode.
#include "gfx/image.h"

#include <QImage>

namespace tq {

// Runs effect `effectNumber` from `source` into `dest` (the source's size). A number
// without a routine returns at once with `dest` untouched. Exceptions of the effect
// (EAbort when cancelled) pass to the caller.
void ProcessEffectOnSurface(const SharedPicture& source, QImage& dest, int effectNumber, int p1, int p2, int p3,
                            int p4, int p5, bool preview);

} // namespace tq
