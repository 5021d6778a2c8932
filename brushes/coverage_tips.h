#pragma once
// Brush tips from coverage rasters (one byte per pixel, row by row, 0 = no paint,
// 255 = full paint), as the brush file readers decode them.
#include "gfx/image.h"

#include <cstdint>
#include <vector>

namespace tq {

// Box-filters the raster down so that neither side passes maxSize (sides rounded to
// the nearest integer, halves to even, at least 1). Nothing changes when maxSize <= 0
// or the raster already fits.
void ShrinkCoverage(std::vector<uint8_t>& raster, int& width, int& height, int maxSize);

// Shrinks the raster to maxSize, then makes the tip: a 32-bit picture whose four bytes
// per pixel all hold the coverage (alpha = coverage over premultiplied white). Null
// when the picture cannot be made.
SharedPicture GreyToBrushBitmap(std::vector<uint8_t> raster, int width, int height, int maxSize);

} // namespace tq
