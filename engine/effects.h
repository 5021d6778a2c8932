#pragma once
// The effect routines of the engine's own families (pencil, pen and ink), each in
// its own source file. Listed here for the dispatch table.
#include "engine/effect_context.h"

namespace tq {

} // namespace tq
