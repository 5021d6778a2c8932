/*
 * Hashes the seed and cell position in wrapping unsigned arithmetic, then takes both the jitter
 * decision and the quarter turn from that one value, so drawing order cannot change a cell.
 */
#include "effects/stylize/truchet_cells.h"

#include <algorithm>
#include <cmath>

namespace tq {

uint32_t CellHash(int32_t seed, int32_t x, int32_t y) {
    uint32_t h = static_cast<uint32_t>(seed) * 73856093u ^ (static_cast<uint32_t>(x) + 1u) * 19349663u ^
                 (static_cast<uint32_t>(y) + 1u) * 83492791u;
    h ^= h >> 13;
    h *= 2654435761u;
    h ^= h >> 16;
    return h;
}

bool CellChance(uint32_t hash, float p) {
    // NaN fails the comparison and counts as 0; p = 0.25 lets remainders 0 to 249 pass.
    const float q = p > 0 ? std::min(p, 1.0f) : 0.0f;
    return hash % 1000u < static_cast<uint32_t>(std::nearbyint(q * 1000.0f));
}

int CellQuarter(uint32_t hash) { return static_cast<int>((hash >> 8) & 3u); }

int CellOrientation(int32_t seed, int32_t x, int32_t y, float jitter) {
    const uint32_t h = CellHash(seed, x, y);
    return CellChance(h, jitter) ? CellQuarter(h) : 0;
}

} // namespace tq
