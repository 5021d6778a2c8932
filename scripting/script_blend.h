#pragma once
// BLEND's renderer: one picture over another with a composition mode and an opacity.
#include "gfx/image.h"

#include <QPainter>

namespace tq {

// `over` drawn on `base` with `mode` and `opacity` (0..1); an `over` of another size is
// stretched to `base`'s size (Mitchell). Nil pictures, or memory that cannot be had,
// give `base` back unchanged.
SharedPicture BlendScriptImages(const SharedPicture& base, const SharedPicture& over, QPainter::CompositionMode mode,
                                float opacity);

} // namespace tq
