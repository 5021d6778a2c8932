#pragma once
// The last two steps of a brushed stroke: the effect crop kept only where the mask is
// painted, then drawn over the base with the brush opacity.
#include "gfx/image.h"

namespace tq {

// `crop` multiplied (colour and alpha) by the alpha of `maskCrop` (the same size).
SharedPicture MaskBrushedCrop(const SharedPicture& crop, const SharedPicture& maskCrop);
// A copy of `base` with `masked` drawn source-over at (x, y) with `opacity` (0..1).
// Nil when the memory cannot be had.
SharedPicture CompositeBrushedCrop(const SharedPicture& base, const SharedPicture& masked, int x, int y,
                                   float opacity);

} // namespace tq
