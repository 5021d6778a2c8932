#pragma once
// The distance grid handed to reach-0 effects: for each 16 x 16 cell of a crop, the
// chamfer distance (16 straight, 22 diagonal per cell) to the nearest painted cell.
#include "engine/effect_context.h"
#include "gfx/image.h"

#include <QRect>

namespace tq {

constexpr int kBrushWorkFar = 536870911;  // a cell no painted cell reaches

// The grid of `baseCrop` (base pixels) for `mask` (the base's size); an empty record
// when the mask is nil or nothing in the crop is painted.
BrushWork BuildBrushWork(const SharedPicture& mask, const QRect& baseCrop);

} // namespace tq
