#pragma once
// A grid of one tile for the tile-set panel's thumbnails and large preview: uniform,
// or as a ramp from light (left) to dark (right) that repeats in every row.
#include "engine/truchet_tile.h"

#include <QPainter>
#include <QRectF>

#include <cstdint>

namespace tq {

// Draws cols x rows square cells (at least 1 x 1) from the top-left corner of
// `rect`, clipped (antialiased) to it, over `back` when that is not transparent.
void DrawTruchetTilePreview(QPainter& canvas, const QRectF& rect, const TruchetTileSet& tile, int cols, int rows,
                            uint32_t ink, uint32_t back, bool toneRamp);

} // namespace tq
