/*
 * Measures how deep each flagged pixel lies by sweeping the raster forwards and then backwards,
 * and derives a hole's width from the greatest depth. The mask is read as w * h bytes without row
 * padding.
 */
#include "brushes/chamfer_distance.h"

#include <algorithm>

namespace tq {

void ChamferDistance(std::vector<int>& dist, const uint8_t* mask, int w, int h, uint8_t flag) {
    const size_t n = size_t(w) * size_t(h);
    dist.assign(n, 0);
    for (size_t i = 0; i < n; ++i)
        if (uint8_t(mask[i] != 0) == flag) dist[i] = kChamferUnreached;
    for (int y = 0; y < h; ++y) {
        int* row = dist.data() + size_t(y) * w;
        const int* up = y > 0 ? row - w : nullptr;
        for (int x = 0; x < w; ++x) {
            int b = row[x];
            // Zero marks a seed, which no neighbour can lower.
            if (b == 0) continue;
            if (x > 0) b = std::min(b, row[x - 1] + 3);
            if (up) {
                b = std::min(b, up[x] + 3);
                if (x > 0) b = std::min(b, up[x - 1] + 4);
                if (x < w - 1) b = std::min(b, up[x + 1] + 4);
            }
            row[x] = b;
        }
    }
    // The backward sweep starts from the first one's results and adds paths from the right and
    // below.
    for (int y = h - 1; y >= 0; --y) {
        int* row = dist.data() + size_t(y) * w;
        const int* down = y < h - 1 ? row + w : nullptr;
        for (int x = w - 1; x >= 0; --x) {
            int b = row[x];
            if (b == 0) continue;
            if (x < w - 1) b = std::min(b, row[x + 1] + 3);
            if (down) {
                b = std::min(b, down[x] + 3);
                if (x < w - 1) b = std::min(b, down[x + 1] + 4);
                if (x > 0) b = std::min(b, down[x - 1] + 4);
            }
            row[x] = b;
        }
    }
}

int HoleWidth(const uint8_t* mask, int w, int h) {
    std::vector<int> dist;
    ChamferDistance(dist, mask, w, h, 1);
    int m = 0;
    // Skips unreached pixels, so a wholly masked raster gives width 1, the same as an empty mask.
    for (int v : dist)
        if (v <= 0x0FFFFFFE) m = std::max(m, v);
    // Depths count 3 per straight step: a single masked pixel among unmasked ones has depth 3 and
    // yields 2 * 3 / 3 + 1 = 3.
    return (2 * m) / 3 + 1;
}

} // namespace tq
