#pragma once
// The canvas weave texture: an even number of warp and weft threads of uneven tone,
// woven over and under, in a square that tiles.
#include "effects/classic/box_blur.h"

#include <cstdint>

namespace tq::classic {

// An n x n weave of threads `period` pixels apart (at least 2.5; at least 4
// threads), values 0..1, row-major.
FloatPlane MakeWeave(float period, int32_t& n);

} // namespace tq::classic
