#include "effects/painting/gouache_relief.h"

#include <algorithm>
#include <vector>

namespace tq {

void SmoothGouacheHeightRow(const uint16_t* heights, int w, int h, int y, uint16_t* out) {
    if (w < 1 || h < 1) return;
    const uint16_t* above = heights + static_cast<size_t>(std::max(y - 1, 0)) * w;
    const uint16_t* row = heights + static_cast<size_t>(y) * w;
    const uint16_t* below = heights + static_cast<size_t>(std::min(y + 1, h - 1)) * w;
    // Column sums of three heights (at most 9000) and sums of three of those (at
    // most 27000) both fit 16 bits.
    thread_local std::vector<uint16_t> columns;
    columns.resize(static_cast<size_t>(w));
    uint16_t* const col = columns.data();
    for (int x = 0; x < w; ++x) col[x] = static_cast<uint16_t>(above[x] + row[x] + below[x]);
    if (w == 1) {
        out[0] = static_cast<uint16_t>(3 * col[0] / 9);
        return;
    }
    out[0] = static_cast<uint16_t>((2 * col[0] + col[1]) / 9);
    for (int x = 1; x < w - 1; ++x) out[x] = static_cast<uint16_t>((col[x - 1] + col[x] + col[x + 1]) / 9);
    out[w - 1] = static_cast<uint16_t>((col[w - 2] + 2 * col[w - 1]) / 9);
}

} // namespace tq
