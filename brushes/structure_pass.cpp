/*
 * Closes a hole by moving picture content sideways in place of painting it. Each cycle removes one
 * top-to-bottom seam that runs through as many hole pixels as possible, then looks for a cheap
 * seam at which to insert one pixel per row, so the rows keep their width. Checks on the insertion
 * either accept the cycle or undo the cut and end the pass. Both searches share the cost table and
 * the seam helpers, and the cells carry flags and penalties from one cycle to the next.
 */
#include "brushes/structure_pass.h"

#include <algorithm>
#include <cstdlib>

namespace tq {

namespace {

// Larger than a usual path cost, yet small enough to be added up row after row in 64 bits.
constexpr int64_t kOutside = 0x3FFFFFFF;

// The working pixel, which moves as a whole. low is the local brightness at its first place, src
// its first column or -1 when inserted, pen the price of inserting beside it. In flg, 1 means
// hole, 2 beside a removed hole pixel and 8 erased earlier; 4 appears only in the map.
struct Cell {
    uint32_t col = 0;
    int lum = 0;
    int pen = 0;
    int low = 0;
    int src = 0;
    int flg = 0;
};

// Runs from 0 to 1020, four times the usual brightness; the thresholds below are on this scale.
int LumOf(uint32_t c) { return Blue(c) + 2 * Green(c) + Red(c); }

// Table row y + 1 from row y over the band lo..hi; entries outside the previous row's
// band (or outside the grid) count as kOutside.
int64_t BestAbove(const int64_t* above, int x, int w, int plo, int phi) {
    int64_t m = kOutside;
    for (int k = x - 1; k <= x + 1; ++k) {
        if (k < 0 || k >= w) continue;
        const int64_t v = (k >= plo && k <= phi) ? above[k] : kOutside;
        m = std::min(m, v);
    }
    return m;
}

} // namespace

// The leftmost minimum wins. lo must not exceed hi.
int SeamArgMin(const int64_t* row, int lo, int hi) {
    int best = lo;
    for (int x = lo + 1; x <= hi; ++x)
        if (row[x] < row[best]) best = x;
    return best;
}

// The table has h + 1 rows: row 0 is the zero start and row y + 1 belongs to picture row y. So
// table row y holds the choices for picture row y - 1. On equal costs the path goes straight, then
// left. h must be at least 1.
void SeamBacktrack(const std::vector<int64_t>& table, int w, int h, int end, std::vector<int>& path) {
    path.assign(size_t(h), 0);
    path[size_t(h - 1)] = end;
    for (int y = h - 1; y >= 1; --y) {
        const int64_t* row = table.data() + size_t(y) * w;
        const int x = path[size_t(y)];
        int chosen = x;
        int64_t v = row[x];
        if (x > 0 && row[x - 1] < v) {
            chosen = x - 1;
            v = row[x - 1];
        }
        if (x < w - 1 && row[x + 1] < v) chosen = x + 1;
        path[size_t(y - 1)] = chosen;
    }
}

// r must lie inside the source; nothing is clipped here. The same holds for CropBytes.
void CropPixels(PixelWords& block, const PixelWords& source, int sourceWidth, const QRect& r) {
    block.resize(size_t(r.width()) * r.height());
    for (int y = 0; y < r.height(); ++y)
        std::copy_n(source.begin() + (size_t(r.top() + y) * sourceWidth + r.left()), r.width(),
                    block.begin() + size_t(y) * r.width());
}

void CropBytes(BytePlane& block, const BytePlane& source, int sourceWidth, const QRect& r) {
    block.resize(size_t(r.width()) * r.height());
    for (int y = 0; y < r.height(); ++y)
        std::copy_n(source.begin() + (size_t(r.top() + y) * sourceWidth + r.left()), r.width(),
                    block.begin() + size_t(y) * r.width());
}

// pixels and map are written only after the last cycle, so an exception thrown by progress leaves
// both as they were.
void StructurePass(PixelWords& pixels, const BytePlane& hole, const BytePlane& excluded, int w, int h,
                   int t, BytePlane& map, const FillProgress& progress) {
    const size_t n = size_t(w) * size_t(h);
    std::vector<Cell> cells(n);
    int holes = 0;
    int minX = w, maxX = -1, minY = h, maxY = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            Cell& c = cells[i];
            c.col = pixels[i];
            c.lum = LumOf(c.col);
            c.src = x;
            c.flg = excluded[i] ? 8 : 0;
            if (hole[i]) {
                c.flg |= 1;
                c.pen = 50000;
                ++holes;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }

    // Local mean of the luminance over the 7 x 7 square of known pixels.
    std::vector<int> localMean(n, 0);
    {
        std::vector<int> rowSum(n), rowCnt(n);
        for (int y = 0; y < h; ++y) {
            int s = 0, c = 0;
            const size_t base = size_t(y) * w;
            auto known = [&](int x) { return !hole[base + x] && !excluded[base + x]; };
            // Starts with columns 0 to 2; each step adds column x + 3 and drops x - 4, so at x = 4
            // the window covers 1 to 7. The vertical sums below work likewise, which keeps the
            // cost per pixel constant.
            for (int x = 0; x <= std::min(2, w - 1); ++x)
                if (known(x)) s += cells[base + x].lum, ++c;
            for (int x = 0; x < w; ++x) {
                if (x + 3 < w && known(x + 3)) s += cells[base + x + 3].lum, ++c;
                if (x - 4 >= 0 && known(x - 4)) s -= cells[base + x - 4].lum, --c;
                rowSum[base + x] = s;
                rowCnt[base + x] = c;
            }
        }
        for (int x = 0; x < w; ++x) {
            int s = 0, c = 0;
            for (int y = 0; y <= std::min(2, h - 1); ++y) s += rowSum[size_t(y) * w + x], c += rowCnt[size_t(y) * w + x];
            for (int y = 0; y < h; ++y) {
                if (y + 3 < h) s += rowSum[size_t(y + 3) * w + x], c += rowCnt[size_t(y + 3) * w + x];
                if (y - 4 >= 0) s -= rowSum[size_t(y - 4) * w + x], c -= rowCnt[size_t(y - 4) * w + x];
                localMean[size_t(y) * w + x] = c > 0 ? s / c : 0;
            }
        }
        // low travels with the pixel while localMean stays with the place, so comparing them later
        // shows how badly a moved pixel suits its new surroundings.
        for (size_t i = 0; i < n; ++i) cells[i].low = localMean[i];
    }

    if (w > 7 && holes > 0) {
        const int initialHoles = holes;
        // The outermost columns are left alone unless the hole touches them.
        const int cmin = minX > 0 ? 1 : 0;
        const int cmax = maxX < w - 1 ? w - 2 : w - 1;
        std::vector<int64_t> table(size_t(h + 1) * w);
        std::vector<int> bandLo(static_cast<size_t>(h)), bandHi(static_cast<size_t>(h)), insLo(static_cast<size_t>(h)), insHi(static_cast<size_t>(h));
        std::vector<int> path, ins;
        std::vector<Cell> cut(static_cast<size_t>(h));
        std::vector<int64_t> left(size_t(w) + 1), right(size_t(w) + 1);
        auto at = [&](int x, int y) -> Cell& { return cells[size_t(y) * w + x]; };

        for (int cycle = 0; holes > 0 && cycle < 4 * t + 16; ++cycle) {
            // Removal table over a cone around the hole's rows.
            std::fill(table.begin(), table.begin() + w, 0);
            for (int y = 0; y < h; ++y) {
                // A seam moves at most one column per row, so three rows above the hole the band
                // needs to be only three columns wider on each side.
                const int e = std::max({minY - y, y - maxY, 0});
                const int lo = std::max(minX - e, cmin), hi = std::min(maxX + e, cmax);
                bandLo[size_t(y)] = lo;
                bandHi[size_t(y)] = hi;
                int64_t* row = table.data() + size_t(y + 1) * w;
                const int64_t* above = row - w;
                const int plo = y == 0 ? 0 : bandLo[size_t(y - 1)], phi = y == 0 ? w - 1 : bandHi[size_t(y - 1)];
                std::fill(row, row + w, kOutside);
                for (int x = lo; x <= hi; ++x) {
                    const Cell& c = at(x, y);
                    int64_t energy;
                    if (c.flg & 1) {
                        // Outweighs the largest gradient cost, 2040, so the seam collects as many
                        // hole rows as it can.
                        energy = -100000;
                    } else {
                        const int l = at(std::max(x - 1, 0), y).lum, r = at(std::min(x + 1, w - 1), y).lum;
                        const int u = at(x, std::max(y - 1, 0)).lum, d = at(x, std::min(y + 1, h - 1)).lum;
                        energy = std::abs(r - l) + std::abs(d - u);
                    }
                    row[x] = energy + BestAbove(above, x, w, plo, phi);
                }
            }
            const int end = SeamArgMin(table.data() + size_t(h) * w, bandLo[size_t(h - 1)], bandHi[size_t(h - 1)]);
            SeamBacktrack(table, w, h, end, path);

            // Cut.
            for (int y = 0; y < h; ++y) {
                const int p = path[size_t(y)];
                Cell* row = &at(0, y);
                cut[size_t(y)] = row[p];
                // Closing the gap leaves a stale copy in the last column, which is why the
                // insertion step reads no further than w - 2.
                std::move(row + p + 1, row + w, row + p);
                if (cut[size_t(y)].flg & 1) {
                    --holes;
                    if (p > 0) row[p - 1].flg |= 2;
                    if (p < w - 1) row[p].flg |= 2;
                }
            }
            // Where the cut took a real pixel in the first or last row, the insertion has to meet
            // it at the same column, so that row stays as it was. The bands below widen from there
            // by one column per row, and the cut itself lies inside them.
            const bool topKept = !(cut[0].flg & 1);
            const bool bottomKept = !(cut[size_t(h - 1)].flg & 1);

            // Insertion table.
            std::fill(table.begin(), table.begin() + w, 0);
            for (int y = 0; y < h; ++y) {
                int lo = cmin, hi = cmax;
                if (topKept) lo = std::max(lo, path[0] - y), hi = std::min(hi, path[0] + y);
                if (bottomKept)
                    lo = std::max(lo, path[size_t(h - 1)] - (h - 1 - y)), hi = std::min(hi, path[size_t(h - 1)] + (h - 1 - y));
                insLo[size_t(y)] = lo;
                insHi[size_t(y)] = hi;
            }
            for (int y = 0; y < h; ++y) {
                const int p = path[size_t(y)];
                const bool cutHole = cut[size_t(y)].flg & 1;
                const int lo = insLo[size_t(y)], hi = insHi[size_t(y)];
                // Shift costs of the cells between the cut and the insertion.
                const int x0 = std::min(lo, p), x1 = std::max(hi, p);
                // Running sums: for an insertion at x > p, left[x] - left[p] prices the cells p to
                // x - 1, which end up one column further left; right does the same for cells moved
                // right when x < p.
                left[size_t(x0)] = right[size_t(x0)] = 0;
                for (int x = x0; x <= std::min(x1, w - 2); ++x) {
                    const Cell& c = at(x, y);
                    int64_t s = 0, sl = 0, sr = 0;
                    if (!(c.flg & 1)) {
                        int a = x == 0 ? x : x - 1;
                        int b = x >= w - 2 ? x : x + 1;
                        if (at(a, y).flg & 1) a = x;
                        if (at(b, y).flg & 1) b = x;
                        // Moving a strong vertical edge in some rows only would break it. A
                        // luminance step of 52 costs 28 * 28 / 16 = 49 and passes; a step of 64
                        // costs 100, above the limit of 60 that blocks the shift.
                        const int64_t tt = std::max(std::abs(at(b, y).lum - at(a, y).lum) - 24, 0);
                        s = std::min<int64_t>((tt * tt) >> 4, 4096);
                        const size_t i = size_t(y) * w + x;
                        if (!hole[i]) {
                            const int64_t dl = std::max(std::abs(c.low - localMean[i]) - 2, 0);
                            sl = std::min<int64_t>(dl * dl, 4096);
                        }
                        if (!hole[i + 1]) {
                            const int64_t dr = std::max(std::abs(c.low - localMean[i + 1]) - 2, 0);
                            sr = std::min<int64_t>(dr * dr, 4096);
                        }
                    }
                    if (c.flg & 8) s = 20000;
                    left[size_t(x) + 1] = left[size_t(x)] + s + sl;
                    right[size_t(x) + 1] = right[size_t(x)] + s + sr;
                }
                int64_t* row = table.data() + size_t(y + 1) * w;
                const int64_t* above = row - w;
                const int plo = y == 0 ? 0 : insLo[size_t(y - 1)], phi = y == 0 ? w - 1 : insHi[size_t(y - 1)];
                std::fill(row, row + w, kOutside);
                for (int x = lo; x <= hi; ++x) {
                    int64_t cost;
                    // Putting the cut pixel back where it came from changes nothing and is free.
                    if (x == p && !cutHole) {
                        cost = 0;
                    } else {
                        const int a = x == 0 ? x : x - 1;
                        const int b = x == w - 1 ? w - 2 : x;
                        const Cell& ca = at(a, y);
                        const Cell& cb = at(b, y);
                        const int64_t d = std::abs(ca.lum - cb.lum);
                        // The new pixel is blended from these two neighbours, so a step between
                        // them costs extra: a difference of 32 gives 32 + 16 + 4 = 52 before
                        // penalties.
                        cost = d + ((d * d) >> 6) + ca.pen + cb.pen + 4;
                        int64_t shift = x > p ? left[size_t(x)] - left[size_t(p)] : right[size_t(p)] - right[size_t(x)];
                        if (shift > 60) shift = 20000;
                        cost += shift;
                        if ((ca.flg & 8) || (cb.flg & 8)) cost += 20000;
                    }
                    row[x] = cost + BestAbove(above, x, w, plo, phi);
                }
            }
            const int insEnd = bottomKept ? path[size_t(h - 1)]
                                          : SeamArgMin(table.data() + size_t(h) * w, insLo[size_t(h - 1)], insHi[size_t(h - 1)]);
            SeamBacktrack(table, w, h, insEnd, ins);

            // Checks.
            bool abort = false;
            int changed = 0;
            for (int y = 0; y < h && !abort; ++y) {
                const int p = path[size_t(y)], q = ins[size_t(y)];
                // The difference of two table entries along the path is this row's own cost; 20000
                // or more means a blocked shift, an erased neighbour or a remaining hole pixel.
                const int64_t here = table[size_t(y + 1) * w + q];
                const int64_t before = y == 0 ? 0 : table[size_t(y) * w + ins[size_t(y - 1)]];
                if (here - before >= 20000) abort = true;
                const bool rowChanged = q != p || (cut[size_t(y)].flg & 1);
                if (!rowChanged) continue;
                ++changed;
                for (int x = std::min(p, q); x < std::max(p, q); ++x)
                    if (at(x, y).flg & 8) abort = true;
                const int a = q == 0 ? q : q - 1;
                const int b = q == w - 1 ? w - 2 : q;
                if ((at(a, y).flg & 8) || (at(b, y).flg & 8)) abort = true;
            }
            // On average a changed row may cost at most 100.
            if (!abort && table[size_t(h) * w + ins[size_t(h - 1)]] > int64_t(100) * changed) abort = true;

            if (abort) {
                // Reopens the gap and puts the cut pixels back. The pass ends here, since the next
                // cycle would meet the same seam again.
                for (int y = 0; y < h; ++y) {
                    const int p = path[size_t(y)];
                    Cell* row = &at(0, y);
                    std::move_backward(row + p, row + w - 1, row + w);
                    row[p] = cut[size_t(y)];
                    if (cut[size_t(y)].flg & 1) ++holes;
                }
                break;
            }
            for (int y = 0; y < h; ++y) {
                const int p = path[size_t(y)], q = ins[size_t(y)];
                Cell* row = &at(0, y);
                std::move_backward(row + q, row + w - 1, row + w);
                if (q == p && !(cut[size_t(y)].flg & 1)) {
                    row[q] = cut[size_t(y)];
                    continue;
                }
                Cell& l = row[q == 0 ? q + 1 : q - 1];
                Cell& r = row[q == w - 1 ? q - 1 : q + 1];
                Cell c;
                uint32_t col = 0;
                for (int k = 0; k < 4; ++k) {
                    const uint32_t lb = uint32_t(Channel(l.col, k)), rb = uint32_t(Channel(r.col, k));
                    // Byte average without carry into the next channel: 3 and 5 give 1 + 2 + 1 =
                    // 4.
                    col |= ((lb >> 1) + (rb >> 1) + (lb & rb & 1)) << (8 * k);
                }
                c.col = col;
                c.lum = LumOf(col);
                c.low = (l.low + r.low) / 2;
                // These penalties make later seams insert elsewhere, so one column isn't stretched
                // over and over.
                c.pen = 400;
                c.src = -1;
                c.flg = 0;
                l.pen += 150;
                r.pen += 150;
                row[q] = c;
            }
            if (progress) progress((initialHoles - holes) * 50 / initialHoles);
        }
    }

    map.assign(n, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            pixels[i] = cells[i].col;
            // Adds 4 for pixels that no longer sit in their first column; inserted ones have src
            // -1 and always get it.
            map[i] = uint8_t(cells[i].flg | (cells[i].src != x ? 4 : 0));
        }
}

} // namespace tq
