#pragma once
// Row bands of about equal work for the strokes' stamping, which the pool takes as
// they come: bands of equal height would leave the stamps' middle rows to a few of
// them.
#include <cstdint>
#include <vector>

namespace tq {

// Cuts the rows y0 .. y0 + rows - 1 (rowWork[r]: the work of row y0 + r, at least 0)
// into `bands` bands: first[b] is band b's first row, first[bands] = y0 + rows. Band b
// starts at the first row before which at least b / bands of the whole work lies, so
// a band holds at most its share plus one row's work. Bands may be empty; together
// they hold every row once.
void CutRowsIntoBandsOfEqualWork(const int64_t* rowWork, int rows, int y0, int bands, std::vector<int>& first);

} // namespace tq
