#pragma once
// The effect routines of the engine's own families (pencil, pen and ink), each in
// its own source file. Listed here for the dispatch table.
#include "engine/effect_context.h"

namespace tq {

void Crosshatch(const ISkImage& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);  // 103

} // namespace tq
