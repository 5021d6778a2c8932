#pragma once
// The imported-brush atlas (cells of 256 x 256 pixels, row by row) cut into alpha
// tiles and into the brushstrokes painter's brushes.
#include "effects/oldpaint/op_brush.h"

#include <QImage>

#include <cstdint>
#include <vector>

namespace tq {

constexpr int kAtlasCell = 256;

// The alpha of the atlas's first min(maxCount, cells) cells, 256 x 256 bytes each,
// row-major; cells are counted (width / 256) to a row, as the atlas is laid out.
// Empty for maxCount 0 or an atlas smaller than one cell.
std::vector<std::vector<uint8_t>> BitmapAlphaTiles(const QImage& atlas, int32_t maxCount);

// One 256 x 256 brush per tile: 255 minus the tile's alpha in bytes 0-2, 255 in byte 3.
OPBrushList BitmapToBrushes(const QImage& atlas, int32_t maxCount);

} // namespace tq
