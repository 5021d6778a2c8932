#pragma once
// The watercolour's wash layer: blots shaped like pigment pools, laid where a blot's
// mean colour matches the edge-stroked picture well, then the best of every 10-pixel
// cell laid again on top.
#include "effects/oldpaint/op_image.h"
#include "gfx/random.h"

#include <array>
#include <cstdint>

namespace tq {

// Ten 10 x 10 blot masks (row-major, 255 = outside), the blot shape turned: mask 0 a
// quarter turn of `shape`, mask 5 the opposite quarter turn, mask r otherwise turned
// by -18 r degrees (cells that fall outside the shape are 255).
using BlotMask = std::array<uint8_t, 100>;
std::array<BlotMask, 10> WatercolorBlotMasks(const BlotMask& shape);

// The blot shape: the blot bank reduced to 10 x 10 (bilinear).
BlotMask WatercolorBlotShape();

// Paints the blots of `t` (the edge-stroked picture) into the wash layer `e` (same
// size, white to start): p3 thins them, p2 shortens the cooldown after a cheap
// blot. Draws from `rnd`. A pause point at every row, and every cell of the second
// sweep. The watercolour banks must be loaded.
void WatercolorBlots(const OPImage& t, OPImage& e, int32_t p3, int32_t p2, LcgRandom& rnd);

} // namespace tq
