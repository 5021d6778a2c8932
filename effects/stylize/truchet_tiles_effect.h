#pragma once
// Effect 504, Truchet tiles: the picture redrawn as a grid of one tile description,
// each cell's tile adapted to the cell's tone, inked so that the cell keeps the
// picture's colour, and turned to follow the cell's light-dark pattern (or by a
// stable per-cell hash where there is none). No random numbers are drawn.
#include "engine/truchet_tile.h"
#include "gfx/image.h"

#include <array>
#include <vector>

namespace tq {

void TruchetTiles(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);

// The tile's darkness on an n x n grid (n at least 2), normalised to zero mean and
// unit length, in the four orientations; all empty for a flat tile.
using TruchetTemplates = std::array<std::vector<float>, 4>;
void BuildOrientationTemplates(TruchetTemplates& templates, const TruchetTileSet& tile, int n);

// The orientation whose template matches `values` best, or -1 when the values are
// too uniform (deviation per value below minDeviation) or no orientation stands out
// by minMargin.
int ChooseOrientation(const TruchetTemplates& templates, const std::vector<float>& values, float minDeviation,
                      float minMargin);

} // namespace tq
