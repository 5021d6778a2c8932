#pragma once
// The gouache painting's relief: before the slopes are lit, the stroke heights (at
// most 3000 each) are smoothed by their 3 x 3 mean, the picture's edges clamped
// (a neighbour beyond an edge is the edge pixel itself), the sum of nine divided by
// nine and rounded down.
#include <cstdint>

namespace tq {

// Row y of the smoothed heights of a w x h plane into out[0 .. w): the three rows'
// column sums first, then three of those per pixel (the compiler's vectors take the
// plain loops over the row).
void SmoothGouacheHeightRow(const uint16_t* heights, int w, int h, int y, uint16_t* out);

} // namespace tq
