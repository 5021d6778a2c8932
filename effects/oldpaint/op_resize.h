#pragma once
// Resampling of the painters' pictures, in integer fixed point. The destination is
// sized by the caller; an empty source or destination is left alone.
#include "effects/oldpaint/op_image.h"

namespace tq {

// Bilinear, 17.15 fixed point, not centre-aligned: destination pixel x samples the
// source at x * (src.W - 1) / dst.W, so the last column stays short of the source's.
void ResizeBilinear(const OPImage& src, OPImage& dst);

// Nearest neighbour: the source pixel whose span holds the destination pixel's
// centre; sizes that differ by at most one pixel copy (i, j) to (i, j) and repeat
// the last row or column.
void ResizeNearest(const OPImage& src, OPImage& dst);

} // namespace tq
