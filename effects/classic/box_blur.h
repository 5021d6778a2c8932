#pragma once
// Box averages of a plane across rows and down columns, with running sums (the cost
// does not grow with the radius); positions past an edge repeat the edge value. The
// output plane must already hold W x H values and differ from the input.
#include "effects/oldpaint/op_team.h"

#include <cstdint>
#include <vector>

namespace tq::classic {

using FloatPlane = std::vector<float>;

// Rows y0..y1: the mean of the 2r + 1 values around each position.
void BlurRows(const float* src, float* dst, int32_t w, int32_t r, int32_t y0, int32_t y1);
// Columns x0..x1 of a w x h plane: the same down the columns.
void BlurCols(const float* src, float* dst, int32_t w, int32_t h, int32_t r, int32_t x0, int32_t x1);

// On the team from 20,000 pixels on (the column blur also needs 64 columns); bands
// of whole rows or columns, so the result is the same for any team.
void BoxBlurH(const FloatPlane& src, FloatPlane& dst, int32_t w, int32_t h, int32_t r, OPTeam* team);
void BoxBlurV(const FloatPlane& src, FloatPlane& dst, int32_t w, int32_t h, int32_t r, OPTeam* team);

} // namespace tq::classic
