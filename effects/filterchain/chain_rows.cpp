/*
 * Runs a pass chunk by chunk and reports after each chunk, outside the parallel section, where the
 * callback can throw to stop the remaining chunks.
 */
#include "effects/filterchain/chain_rows.h"

#include "gfx/parallel.h"

#include <algorithm>

namespace tq {

int32_t ChainRows::ChunkRows(int32_t width) { return std::max<int32_t>(8, 400000 / std::max<int32_t>(width, 1)); }

void ChainRows::Run(int32_t rows, const std::function<void(int32_t)>& row) {
    const int32_t chunk = ChunkRows(width_);
    for (int32_t y0 = 0; y0 < rows; y0 += chunk) {
        const int32_t y1 = std::min(rows, y0 + chunk);
        ParallelFor(y0, y1, [&row](int y) { row(y); });
        if (progress_) {
            // A stage with several passes starts again at lo_ each time, so done_ keeps the
            // highest value. Band 38..70 with 400 of 1000 rows done gives 38 + 12 = 50.
            const int32_t p = lo_ + static_cast<int32_t>(int64_t(hi_ - lo_) * y1 / rows);
            if (p > done_) done_ = p;
            progress_(done_);
        }
    }
}

} // namespace tq
