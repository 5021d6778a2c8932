#pragma once
// The impressionist renderer's two whole-picture filters: the saturation change it
// starts with and the mild sharpening it ends with.
#include "effects/oldpaint/op_image.h"

#include <cstdint>

namespace tq {

// Every byte pushed away from its pixel's mean (b0 + b1 + b2) / 3 by amount / 100
// of the distance (-100 greys the pixel), held to 0..255. The last row and column
// keep their values.
void Saturate(OPImage& img, int32_t amount);

// The amount of the saturation slider p5 (0..255, 128 neutral): -100 at 0, 0 at 128,
// 99 at 255.
inline int32_t SaturationAmount(int32_t p5) { return (100 * p5 - 12800) / 128; }

// Every byte of the inner pixels: v plus a quarter of v less the mean of the same
// byte of its eight neighbours, held to 0..255. Border pixels keep their values.
void Sharpen(OPImage& img);

} // namespace tq
