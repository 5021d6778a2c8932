#pragma once
// Drawing one tile description as vector graphics: the figure of its kind in a
// square, and a tile placed into a cell of a bigger picture with background, clip
// and one of four quarter turns. No state; every call makes its own pens and paths.
#include "engine/truchet_tile.h"

#include <QPainter>
#include <QRectF>

#include <cstdint>

namespace tq {

// Draws the tile's figure into the square (0, 0)-(size, size) of the painter's
// current coordinates. Colours are 0xAARRGGBB words, not premultiplied; `gap` is used
// only by the weave kind. The painter's state is the same afterwards.
void DrawTruchetTile(QPainter& canvas, const TruchetTileSet& tile, uint32_t ink, uint32_t gap, float size);

// Draws the tile into the top-left square of `rect` (side = the shorter side), turned
// by (orientation and 3) quarter turns clockwise, over `back` when that is not fully
// transparent. The background fills the pixels whose centres lie in `rect`; the
// figure is clipped (antialiased) to `rect` grown by half a pixel. Nothing for an
// empty rectangle.
void DrawTruchetCell(QPainter& canvas, const QRectF& rect, const TruchetTileSet& tile, int orientation, uint32_t ink,
                     uint32_t back);

} // namespace tq
