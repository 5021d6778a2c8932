/*
 * Splits rows into bands of about equal work in one pass over a running sum.
 */
#include "effects/painting/gouache_band_cuts.h"

#include <algorithm>

namespace tq {

void CutRowsIntoBandsOfEqualWork(const int64_t* rowWork, int rows, int y0, int bands, std::vector<int>& first) {
    bands = std::max(1, bands);
    rows = std::max(0, rows);
    first.assign(static_cast<size_t>(bands) + 1, y0 + rows);
    first[0] = y0;
    int64_t total = 0;
    for (int r = 0; r < rows; ++r) total += rowWork[r];
    int64_t before = 0;  // the work of the rows above row r
    int b = 1;
    for (int r = 0; r < rows && b < bands; ++r) {
        while (b < bands && before * bands >= total * b) first[b++] = y0 + r;
        before += rowWork[r];
    }
}

} // namespace tq
