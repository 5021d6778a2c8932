/*
 * Cuts an atlas picture into 256 x 256 cells and hands out their alpha, raw or as inverted grey
 * brushes. BitmapToBrushes is built on BitmapAlphaTiles, so both take the same cells in the same
 * order, and a null or unconvertible atlas gives an empty list.
 */
#include "effects/oldpaint/brush_atlas.h"

#include <algorithm>

namespace tq {

std::vector<std::vector<uint8_t>> BitmapAlphaTiles(const QImage& atlas, int32_t maxCount) {
    if (atlas.isNull()) return {};
    const int32_t perRow = atlas.width() / kAtlasCell, rows = atlas.height() / kAtlasCell;
    // Partial cells are left out: a 600 x 300 atlas holds 2 cells in 1 row. A negative maxCount
    // stays negative here and returns empty below.
    const int32_t count = std::min<int64_t>(maxCount, int64_t(perRow) * rows);
    if (count <= 0) return {};
    const QImage argb = atlas.format() == QImage::Format_ARGB32 ? atlas : atlas.convertToFormat(QImage::Format_ARGB32);
    if (argb.isNull()) return {};
    std::vector<std::vector<uint8_t>> tiles(count);
    for (int32_t i = 0; i < count; ++i) {
        std::vector<uint8_t>& tile = tiles[i];
        tile.resize(size_t(kAtlasCell) * kAtlasCell);
        const int32_t x0 = (i % perRow) * kAtlasCell, y0 = (i / perRow) * kAtlasCell;
        for (int32_t r = 0; r < kAtlasCell; ++r) {
            const QRgb* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y0 + r)) + x0;
            for (int32_t c = 0; c < kAtlasCell; ++c) tile[size_t(r) * kAtlasCell + c] = uint8_t(qAlpha(row[c]));
        }
    }
    return tiles;
}

OPBrushList BitmapToBrushes(const QImage& atlas, int32_t maxCount) {
    OPBrushList brushes;
    for (const std::vector<uint8_t>& tile : BitmapAlphaTiles(atlas, maxCount)) {
        OPBrush b;
        b.W = b.H = kAtlasCell;
        b.Px.resize(tile.size() * 4);
        for (size_t k = 0; k < tile.size(); ++k) {
            // A clear pixel (alpha 0) becomes 255 and an opaque one 0; the atlas's colours play no
            // part.
            b.Px[k * 4] = b.Px[k * 4 + 1] = b.Px[k * 4 + 2] = uint8_t(255 - tile[k]);
            b.Px[k * 4 + 3] = 255;
        }
        brushes.push_back(std::move(b));
    }
    return brushes;
}

} // namespace tq
