#pragma once
// The old painters' edge layer (watercolour and brushstrokes renderers): short dark
// strokes drawn along the picture's edges onto white. Not the brush painting
// family's edge strokes, which work on pictures of another kind.
#include "effects/oldpaint/op_image.h"

namespace tq {

// dst := a white picture of src's size with, for every inner pixel whose Sobel
// gradient (luminance (59 G + 30 R + 11 B) / 100, each part / 4 and held to
// -255..255) has strength (|gx| + |gy|) / 2 of at least `threshold` and is not
// diagonal (||gx| - |gy|| >= 2), a stroke across the gradient: darkness
// (strength / 2) * reach / 50 - s - (150 - fade) / 4 at step s from the pixel, both
// ways, for up to (strength / 4) * reach / 50 steps. Strokes add up; src is only
// read. A pause point at every row.
void PainterEdgeStrokes(const OPImage& src, OPImage& dst, int32_t threshold, int32_t fade, int32_t reach);

} // namespace tq
