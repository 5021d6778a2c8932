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

void LightGouacheSlopeRow(const uint16_t* above, const uint16_t* below, int w, int strength, uint32_t* paint) {
    // No branch per pixel (a flat slope adds 0), so the compiler's vectors take the loop.
    for (int x = 1; x < w - 1; ++x) {
        const int d = below[x + 1] - above[x - 1];
        const int s = std::clamp(strength * d / 768, -52, 52);
        const uint32_t px = paint[x];
        const uint32_t b = static_cast<uint32_t>(std::clamp(static_cast<int>(px & 0xFF) + s, 0, 255));
        const uint32_t g = static_cast<uint32_t>(std::clamp(static_cast<int>((px >> 8) & 0xFF) + s, 0, 255));
        const uint32_t r = static_cast<uint32_t>(std::clamp(static_cast<int>((px >> 16) & 0xFF) + s, 0, 255));
        paint[x] = (px & 0xFF000000u) | (r << 16) | (g << 8) | b;
    }
}

} // namespace tq
