#pragma once
// The gouache painting's relief: before the slopes are lit, the stroke heights (at
// most 3000 each) are smoothed by their 3 x 3 mean, the picture's edges clamped
// (a neighbour beyond an edge is the edge pixel itself), the sum of nine divided by
// nine and rounded down. Then each inner pixel is lit by the slope from its upper left
// to its lower right neighbour: d = height(x + 1, y + 1) - height(x - 1, y - 1),
// s = (strength x d) / 768 rounded toward zero and held to -52 .. 52, added to each
// colour channel (held to 0 .. 255), the alpha byte kept.
#include <cstdint>

namespace tq {

// Row y of the smoothed heights of a w x h plane into out[0 .. w): the three rows'
// column sums first, then three of those per pixel (the compiler's vectors take the
// plain loops over the row).
void SmoothGouacheHeightRow(const uint16_t* heights, int w, int h, int y, uint16_t* out);

// Lights the inner pixels x = 1 .. w - 2 of one row (paint) from the smoothed heights
// of the rows above and below it (strength 0 .. 340).
void LightGouacheSlopeRow(const uint16_t* above, const uint16_t* below, int w, int strength, uint32_t* paint);

} // namespace tq
