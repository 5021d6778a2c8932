/*
 * Turns a grid of flagged tiles into pixel rectangles to process and picks the cheapest way to
 * group them. PlanTileRuns builds one plan for a given band height and gap, adding up its cost as
 * each run closes. BestTilePlan calls it for each band height and keeps the plan with the lowest
 * cost.
 */
#include "brushes/tile_run_planner.h"

namespace tq {

namespace {

QRect Grown(const QRect& r, int by) { return r.adjusted(-by, -by, by, by); }

} // namespace

TilePlan PlanTileRuns(const std::vector<uint8_t>& pending, int tilesX, const TileBounds& b, int band, int gap,
                      int reach, const QRect& area) {
    TilePlan plan;
    if (band < 1) band = 1;
    plan.band = band;
    for (int bandTop = b.ty0; bandTop <= b.ty1; bandTop += band) {
        const int bandBottom = std::min(bandTop + band - 1, b.ty1);
        auto close = [&](int a, int last) {
            const QRect r = QRect(QPoint(kBrushTile * a, kBrushTile * bandTop),
                                  QPoint(kBrushTile * (last + 1) - 1, kBrushTile * (bandBottom + 1) - 1))
                                .intersected(area);
            if (r.isEmpty()) return;
            // Only the cost uses the grown rectangle; the stored run stays ungrown, so the reach
            // still has to be added to a run where it matters.
            const QRect e = Grown(r, reach).intersected(area);
            plan.cost += int64_t(e.width()) * e.height() + kTileRunCharge;
            plan.runs.push_back(r);
        };
        int open = -1, last = -1;
        for (int tx = b.tx0; tx <= b.tx1; ++tx) {
            bool occupied = false;
            for (int ty = bandTop; ty <= bandBottom && !occupied; ++ty)
                occupied = pending[static_cast<size_t>(ty) * tilesX + tx] != 0;
            if (!occupied) continue;
            // With gap 3, columns 5 and 8 share a run, while 5 and 9 are split.
            if (open >= 0 && tx - last > gap) {
                close(open, last);
                open = -1;
            }
            if (open < 0) open = tx;
            last = tx;
        }
        if (open >= 0) close(open, last);
    }
    return plan;
}

TilePlan BestTilePlan(const std::vector<uint8_t>& pending, int tilesX, const TileBounds& bounds, int reach,
                      const QRect& area) {
    static constexpr int kBands[] = {1, 2, 4, 8, 16, 32, 64};
    // A reach of 40 gives 80 / 32 + 1 = 3.
    const int gap = (2 * reach) / kBrushTile + 1;
    TilePlan best;
    bool have = false;
    for (int band : kBands) {
        TilePlan plan = PlanTileRuns(pending, tilesX, bounds, band, gap, reach, area);
        if (!have || plan.cost < best.cost) {
            best = std::move(plan);
            have = true;
        }
    }
    return best;
}

} // namespace tq
