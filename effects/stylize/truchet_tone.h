#pragma once
// Varying one tile description from cell to cell: a lighter or darker variant for a
// tone, the share of a cell the tile inks, and a lighter ink for light, well-inked
// cells. Pure functions; any thread.
#include "engine/truchet_tile.h"

#include <cstdint>

namespace tq {

// A copy of `tile` for a tone between 0 (light) and 1 (dark): thicker lines and
// tapering edges, and by kind a larger triangle, fatter petals or a denser fill.
// `weightScale` multiplies the line widths (not clamped).
TruchetTileSet AdaptTileToTone(const TruchetTileSet& tile, float tone, float weightScale);

// The mean darkness (0..1) of the tile drawn in black on white into a square of
// `size` pixels (clamped to 8..96). 1 when no raster can be had.
float MeasureTileCoverage(const TruchetTileSet& tile, int size);

// The ink moved toward the paper (`back`, white when transparent) by up to half
// the way for light tones and tiles that cover a fifth of the cell or more; keeps
// the ink's alpha. Colours are 0xAARRGGBB words.
uint32_t MixTileColour(uint32_t ink, uint32_t back, float tone, float coverage);

} // namespace tq
