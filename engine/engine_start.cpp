#include "engine/engine_start.h"

#include "gfx/parallel.h"

namespace tq {

void StartEngine() {
    // The engine's locks, pause gate and picture-area registry are ready before main
    // runs; what is left is the pool: without this every CPU would work an effect.
    SetThreadLimit(ThreadLimit());
}

} // namespace tq
