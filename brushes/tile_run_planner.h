#pragma once
// Plans the effect runs of a brushed stroke over 32 x 32 tiles: bands of tile rows,
// in each band runs of occupied tile columns (columns closer than the gap share a
// run), each run charged its area grown by the reach plus a fixed cost per run.
#include <QRect>

#include <cstdint>
#include <vector>

namespace tq {

constexpr int kBrushTile = 32;
constexpr int64_t kTileRunCharge = 16384;  // the fixed cost of one effect run, in pixels

struct TileBounds {
    int tx0 = 0, ty0 = 0, tx1 = -1, ty1 = -1;  // inclusive
};

struct TilePlan {
    std::vector<QRect> runs;  // base pixels, inside the covered area
    int64_t cost = 0;
    int band = 0;  // tile rows per band
};

// `pending` holds one flag per tile, `tilesX` tiles per row.
TilePlan PlanTileRuns(const std::vector<uint8_t>& pending, int tilesX, const TileBounds& bounds, int band, int gap,
                      int reach, const QRect& area);

// The cheapest plan over the band heights 1, 2, 4 ... 64 tile rows; a tie keeps the
// smaller band. The gap is (2 reach) / 32 + 1 columns.
TilePlan BestTilePlan(const std::vector<uint8_t>& pending, int tilesX, const TileBounds& bounds, int reach,
                      const QRect& area);

} // namespace tq
