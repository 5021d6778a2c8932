/*
 * Reduces a mask to a coarse grid of cells, 0 where a cell holds any painted pixel, and spreads
 * distances from those cells in two sweeps. The result is moved into the returned record only when
 * something was painted.
 */
#include "brushes/brush_work_grid.h"

#include <algorithm>

namespace tq {

BrushWork BuildBrushWork(const SharedPicture& mask, const QRect& baseCrop) {
    BrushWork work;
    if (!mask || mask->format() != kPixelFormat || baseCrop.isEmpty()) return work;
    // Rounds up so a partial cell at the right or bottom counts: a width of 100 gives 7 columns.
    const int cols = (baseCrop.width() + 15) / 16, rows = (baseCrop.height() + 15) / 16;
    std::vector<int> dist(static_cast<size_t>(cols) * rows, kBrushWorkFar);
    bool any = false;
    const QRect inside = baseCrop.intersected(mask->rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(mask->constScanLine(y));
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (PixA(row[x]) == 0) continue;
            // Cells are counted from the crop's corner, and a single pixel with non-zero alpha is
            // enough to mark one.
            dist[static_cast<size_t>((y - baseCrop.top()) / 16) * cols + (x - baseCrop.left()) / 16] = 0;
            any = true;
        }
    }
    if (!any) return work;
    auto at = [&](int cx, int cy) -> int& { return dist[static_cast<size_t>(cy) * cols + cx]; };
    // The first sweep takes distances from the left and the row above. The far value plus 22 still
    // fits an int, so unreached cells need no special case.
    for (int cy = 0; cy < rows; ++cy)
        for (int cx = 0; cx < cols; ++cx) {
            int d = at(cx, cy);
            if (cx > 0) d = std::min(d, at(cx - 1, cy) + 16);
            if (cy > 0) {
                d = std::min(d, at(cx, cy - 1) + 16);
                if (cx > 0) d = std::min(d, at(cx - 1, cy - 1) + 22);
                if (cx + 1 < cols) d = std::min(d, at(cx + 1, cy - 1) + 22);
            }
            at(cx, cy) = d;
        }
    // The reverse sweep brings in the right and lower neighbours. A cell two columns and one row
    // from a painted one ends at 22 + 16 = 38.
    for (int cy = rows - 1; cy >= 0; --cy)
        for (int cx = cols - 1; cx >= 0; --cx) {
            int d = at(cx, cy);
            if (cx + 1 < cols) d = std::min(d, at(cx + 1, cy) + 16);
            if (cy + 1 < rows) {
                d = std::min(d, at(cx, cy + 1) + 16);
                if (cx + 1 < cols) d = std::min(d, at(cx + 1, cy + 1) + 22);
                if (cx > 0) d = std::min(d, at(cx - 1, cy + 1) + 22);
            }
            at(cx, cy) = d;
        }
    work.Dist = std::move(dist);
    work.Cols = cols;
    work.Rows = rows;
    return work;
}

} // namespace tq
