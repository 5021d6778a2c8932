#pragma once
// A flat shape of the painters that build their pictures from polygons: its colour
// (red in bits 16-23, green in 8-15, blue in 0-7) and the corners of a closed
// polygon (at least one).
#include "effects/classic/stroke_call.h"

#include <cstdint>

namespace tq::classic {

struct CPShape {
    uint32_t Color = 0;
    Polyline Pts;
};

} // namespace tq::classic
