/*
 * Peels a mask from its outside inwards until a pass removes nothing or maxIter is reached. Each
 * pass has two sub-passes that take opposite sides, and each of those first marks pixels over the
 * whole mask and then deletes them. Keeping the steps apart makes every decision rest on the same
 * state of the mask, so the split of rows among threads cannot change the result.
 */
#include "effects/drawing/line_thinning.h"

#include "gfx/large_buffer.h"
#include "gfx/parallel.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace tq {

void PenThin(std::vector<uint8_t>& lineMask, std::vector<uint8_t>& passMap, int width, int height, int maxIter) {
    const size_t count = (width > 0 && height > 0) ? static_cast<size_t>(width) * height : 0;
    // Sized before the early return, so the caller gets a full map even when nothing is thinned.
    passMap.resize(count, 0);
    if (width <= 2 || height <= 2 || lineMask.size() < count) return;
    PenThin(lineMask.data(), passMap.data(), width, height, maxIter);
}

void PenThin(uint8_t* LM, uint8_t* LD, int width, int height, int maxIter) {
    if (width <= 2 || height <= 2) return;
    const size_t count = static_cast<size_t>(width) * height;
    const int w = width;
    // Marks, cleared (fresh memory comes zeroed) and kept clear by the delete step.
    const LargeArray<uint8_t> marks(static_cast<uint8_t*>(AllocateLargeZeroed(count)));
    if (!marks) throw std::bad_alloc();
    uint8_t* const del = marks.get();
    std::atomic<int> deleted{0};

    for (int iter = 1; iter <= maxIter; ++iter) {
        deleted = 0;
        for (int sub = 0; sub <= 1; ++sub) {
            // Mark: reads the mask only, writes its own row of marks.
            ParallelFor(1, height - 1, [&](int y) {
                const uint8_t* up = LM + static_cast<size_t>(y - 1) * w;
                const uint8_t* mid = LM + static_cast<size_t>(y) * w;
                const uint8_t* dn = LM + static_cast<size_t>(y + 1) * w;
                uint8_t* mark = del + static_cast<size_t>(y) * w;
                for (int x = 1; x < w - 1; ++x) {
                    if (!mid[x]) continue;
                    // Neighbours run clockwise from the one above, p2, to the upper left, p9.
                    const int p2 = up[x] != 0, p3 = up[x + 1] != 0, p4 = mid[x + 1] != 0, p5 = dn[x + 1] != 0;
                    const int p6 = dn[x] != 0, p7 = dn[x - 1] != 0, p8 = mid[x - 1] != 0, p9 = up[x - 1] != 0;
                    const int b = p2 + p3 + p4 + p5 + p6 + p7 + p8 + p9;
                    // Line ends (one neighbour) and pixels deep inside (seven or eight) stay.
                    if (b < 2 || b > 6) continue;
                    const int a = (!p2 && p3) + (!p3 && p4) + (!p4 && p5) + (!p5 && p6) + (!p6 && p7) + (!p7 && p8) +
                                  (!p8 && p9) + (!p9 && p2);
                    // Counts empty-to-set steps around the ring; one means the neighbours form a
                    // single run. A pixel in a vertical line has p2 and p6 set, giving 2, and
                    // stays, as removing it would break the line.
                    if (a != 1) continue;
                    if (sub == 0) {
                        // Along a horizontal bar two pixels thick, this sub-pass takes the lower
                        // row (p6 empty); the upper row then has two separate neighbours and
                        // survives the next.
                        if (p2 * p4 * p6 != 0 || p4 * p6 * p8 != 0) continue;
                    } else {
                        if (p2 * p4 * p8 != 0 || p2 * p6 * p8 != 0) continue;
                    }
                    mark[x] = 1;
                }
            });
            // Delete: touches only its own row.
            const uint8_t pass = static_cast<uint8_t>(std::min(iter, 255));
            ParallelFor(1, height - 1, [&](int y) {
                const size_t row = static_cast<size_t>(y) * w;
                int removed = 0;
                for (int x = 1; x < w - 1; ++x) {
                    if (!del[row + x]) continue;
                    // Cleared at once, so the next sub-pass starts with no marks.
                    del[row + x] = 0;
                    LM[row + x] = 0;
                    LD[row + x] = pass;
                    ++removed;
                }
                if (removed) deleted.fetch_add(removed);
            });
        }
        // The count covers both sub-passes, so one idle sub-pass alone does not end the loop.
        if (deleted.load() == 0) break;
    }
}

} // namespace tq
