// Row passes in slices with cancel checks between them.
#include "effects/photolab/row_slices.h"

#include "engine/effect_context.h"
#include "gfx/parallel.h"

#include <algorithm>

namespace tq {

// Runs the rows slice by slice, so a cancel takes effect at the next slice border and leaves the
// earlier slices done.
bool RunRowSlices(int height, int slices, const std::function<void(int, int)>& rows,
                  const std::function<void(int)>& done) {
    slices = std::max(1, std::min(slices, height));
    for (int s = 0; s < slices; ++s) {
        // Each slice starts where the last ended: height 10 in 3 slices gives 0-3, 3-6, 6-10.
        const int ys = static_cast<int>(static_cast<int64_t>(height) * s / slices);
        const int ye = static_cast<int>(static_cast<int64_t>(height) * (s + 1) / slices);
        if (IsEffectCancelled()) return false;
        ParallelForBands(ys, ye, 8, rows);
        if (done) done(ye);
    }
    return true;
}

} // namespace tq
