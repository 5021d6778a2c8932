#pragma once
// The shapes of the brushstrokes renderer's marks: a stroke map of the bank or one of
// the user's brushes as a grey picture, its choice, and its turn.
#include "effects/oldpaint/op_brush.h"
#include "effects/oldpaint/op_image.h"
#include "gfx/random.h"

#include <cstdint>

namespace tq {

// Stroke map k (0..37) of the stroke bank: 250 x 250, the map's byte in all three
// bytes of each pixel. The bank must be loaded.
OPImage StrokeMap(int32_t k);
// The brush's byte 2 in all three bytes of each pixel, at the brush's size.
OPImage BrushToGrey(const OPBrush& brush);
// The next mark's shape: a stroke map drawn from `rnd` when there are no brushes,
// the one brush (no draw) or a brush drawn from `rnd` among several.
OPImage ChooseMarkShape(const OPBrushList& brushes, LcgRandom& rnd);

// Byte 2 of `img` turned by `degrees` about its centre (nearest sample on doubled
// pixel-centre coordinates); 255 (no paint) where the turn reaches outside. Bytes 0
// and 1 of the result are left zero.
OPImage RotateGrey(const OPImage& img, int32_t degrees);

} // namespace tq
