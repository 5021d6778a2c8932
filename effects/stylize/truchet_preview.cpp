/*
 * Paints a block of equal square cells from one tile description, each turned by the orientation
 * derived from the tile's seed, its column and its row. With the tone ramp, every column gets its
 * own adapted tile and ink, worked out once and reused further down.
 */
#include "effects/stylize/truchet_preview.h"

#include "effects/stylize/tile_soft_clip.h"
#include "effects/stylize/truchet_cells.h"
#include "effects/stylize/truchet_drawing.h"
#include "effects/stylize/truchet_tone.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tq {

void DrawTruchetTilePreview(QPainter& canvas, const QRectF& rect, const TruchetTileSet& tile, int cols, int rows,
                            uint32_t ink, uint32_t back, bool toneRamp) {
    cols = std::max(cols, 1);
    rows = std::max(rows, 1);
    // The tighter direction decides: 300 x 100 with 5 columns and 1 row gives 60, leaving 40 at
    // the bottom as background.
    const double side = std::min(rect.width() / cols, rect.height() / rows);
    if (!(side > 0)) return;
    DrawWithSoftClip(canvas, rect, [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        if ((back >> 24) != 0) p.fillRect(rect, QColor::fromRgba(back));
        std::vector<TruchetTileSet> columnTile(static_cast<size_t>(cols), tile);
        std::vector<uint32_t> columnInk(static_cast<size_t>(cols), ink);
        for (int r = 0; r < rows; ++r) {
            for (int q = 0; q < cols; ++q) {
                const size_t i = static_cast<size_t>(q);
                // Row 0 fills the column arrays for all later rows, so it must be drawn first.
                if (toneRamp && r == 0) {
                    // Column centres set the tone: four columns give 0.125, 0.375, 0.625 and
                    // 0.875.
                    const float t = (q + 0.5f) / static_cast<float>(cols);
                    columnTile[i] = AdaptTileToTone(tile, t, 1.0f);
                    const int measureSide = static_cast<int>(std::nearbyint(std::min(side, 1000.0)));
                    columnInk[i] = MixTileColour(ink, back, t, MeasureTileCoverage(columnTile[i], measureSide));
                }
                const QRectF cell(QPointF(rect.left() + side * q, rect.top() + side * r),
                                  QPointF(rect.left() + side * (q + 1), rect.top() + side * (r + 1)));
                const int o = CellOrientation(tile.Seed, q, r, tile.Jitter);
                DrawTruchetCell(p, cell, columnTile[i], o, columnInk[i], back);
            }
        }
    });
}

} // namespace tq
