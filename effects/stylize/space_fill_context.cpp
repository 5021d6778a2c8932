// Analysis of the working picture for the space-filling effects.
#include "effects/stylize/space_fill_context.h"

#include "engine/effect_context.h"
#include "gfx/image.h"
#include "gfx/parallel.h"
#include "gfx/random.h"
#include "gfx/rounding.h"

#include <algorithm>
#include <cmath>

namespace tq {

// Works at tile granularity, so false only means that a touched tile holds some covered pixel,
// perhaps outside the rectangle. Columns 10 to 20, for example, touch tiles 0 and 1.
bool SFDContext::BboxAllTilesEmpty(int x0, int y0, int x1, int y1) const {
    for (int ty = y0 / 16; ty <= y1 / 16; ++ty)
        for (int tx = x0 / 16; tx <= x1 / 16; ++tx)
            if (TileCoveredCount[ty * TilesX + tx] > 0) return false;
    return true;
}

// Draws a point, pulls it inside a margin and returns at the first uncovered pixel. There are
// maxTries + 1 attempts; when all of them land on covered pixels, X and Y keep the last one, so
// the caller may receive a covered seed.
void SFDContext::PickSeed(int maxTries, uint32_t& state, float& X, float& Y, float half, float contourFrac) const {
    // RngInt over the contour points and the open tiles, whose counts stay put here.
    const FastModulo contourMod(static_cast<uint32_t>(std::max(ContourCount, 0)));
    const FastModulo tileMod(static_cast<uint32_t>(std::max(OpenTilesCount, 0)));
    // Must consume the generator just as RngInt does: no step for n <= 1, otherwise one step. The
    // early return also keeps a modulo built for 0 or 1, whose multiplier is 0, from being used.
    auto rngIntBy = [&state](int n, const FastModulo& mod) {
        if (n <= 1) return 0;
        RngStep(state);
        return static_cast<int>(mod(state));
    };
    // 1.42 is just over the square root of 2, so a square of this half-size stays inside the
    // picture at any rotation. Large shapes are capped to leave a valid range: with w = 100 and
    // half = 40, 56.8 becomes 49 and X may lie from 49 to 50.
    float m = 1.42f * half;
    if (m > w / 2.0f - 1) m = std::max(1.0f, w / 2.0f - 1);
    if (m > h / 2.0f - 1) m = std::max(1.0f, h / 2.0f - 1);
    for (int t = 0; t <= maxTries; ++t) {
        bool nearContour = false;
        if (ContourCount > 0) {
            const float r = RngFloat(state);
            nearContour = contourFrac > r;
        }
        if (nearContour) {
            const int i = rngIntBy(ContourCount, contourMod);
            // The seed lies at distance `half` from the contour point in a random direction, so a
            // circle of that size touches the edge instead of straddling it. The clamp below may
            // still shift it.
            const float a = RngFloat(state) * 2.0f * static_cast<float>(M_PI);
            X = ContourPts[i].X + std::cos(a) * half;
            Y = ContourPts[i].Y + std::sin(a) * half;
        } else if (OpenTilesCount > 0) {
            // Every open tile is equally likely, however few free pixels it has left. The list is
            // only as fresh as the last CompactOpenTiles, so a listed tile may have filled up
            // since; the covered test below catches that.
            const int tile = OpenTiles[rngIntBy(OpenTilesCount, tileMod)];
            const int tx = tile % TilesX, ty = tile / TilesX;
            // Tiles on the right and bottom borders may be cut off: with w = 100, tile column 6
            // starts at 96 and is 4 pixels wide.
            const int tw = std::min(16 * (tx + 1), w) - 16 * tx;
            const int th = std::min(16 * (ty + 1), h) - 16 * ty;
            X = 16 * tx + RngInt16(state, tw) + 0.5f;
            Y = 16 * ty + RngInt16(state, th) + 0.5f;
        } else {
            X = m + RngFloat(state) * ((w - 1) - 2 * m);
            Y = m + RngFloat(state) * ((h - 1) - 2 * m);
        }
        if (X < m) X = m;
        if (X > (w - 1) - m) X = (w - 1) - m;
        if (Y < m) Y = m;
        if (Y > (h - 1) - m) Y = (h - 1) - m;
        const int px = std::clamp(RoundI(X), 0, w - 1), py = std::clamp(RoundI(Y), 0, h - 1);
        if (!IsCoveredBit(px, py)) return;
    }
}

// Stores the Sobel gradient magnitude of the luma, then scales it so that the strongest edge is 1.
// Thresholds on the map are therefore relative to this picture's own strongest edge.
void SFDContext::BuildEdgeMap() {
    // Rows in parallel bands; the largest magnitude of each row, then of all (the
    // largest of a set is the same in any order).
    EdgeMap.assign(static_cast<size_t>(w) * h, 0.0f);
    // The weights add up to 256, so the shift by 8 brings the luma back to 0..255.
    auto L = [this](int x, int y) {
        const uint32_t p = Pixel(x, y);
        return static_cast<int>((77 * PixR(p) + 150 * PixG(p) + 29 * PixB(p)) >> 8);
    };
    constexpr int kBand = 32;
    std::vector<float> rowMax(static_cast<size_t>(std::max(h, 0)), 0.0f);
    CheckCancellation();
    // The border pixels lack a full 3 x 3 neighbourhood and keep the value 0.
    ParallelForBands(1, h - 1, kBand, [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            float mx = 0;
            for (int x = 1; x <= w - 2; ++x) {
                // A vertical step from 0 to 255 gives gx = 1020 and gy = 0. Even with both at 1020
                // the sum of squares is 2080800, well within int.
                const int gx = (L(x + 1, y - 1) + 2 * L(x + 1, y) + L(x + 1, y + 1)) -
                               (L(x - 1, y - 1) + 2 * L(x - 1, y) + L(x - 1, y + 1));
                const int gy = (L(x - 1, y + 1) + 2 * L(x, y + 1) + L(x + 1, y + 1)) -
                               (L(x - 1, y - 1) + 2 * L(x, y - 1) + L(x + 1, y - 1));
                const float e = std::sqrt(static_cast<float>(gx * gx + gy * gy));
                EdgeMap[static_cast<size_t>(y) * w + x] = e;
                mx = std::max(mx, e);
            }
            rowMax[y] = mx;
        }
    });
    CheckCancellation();
    float mx = 0;
    for (const float m : rowMax) mx = std::max(mx, m);
    // A flat picture has no gradient; skipping the division leaves its map at 0 rather than NaN,
    // and no contour points follow from it.
    if (mx > 1e-6f)
        ParallelForBands(0, h, kBand, [&](int from, int to) {
            for (size_t i = static_cast<size_t>(from) * w; i < static_cast<size_t>(to) * w; ++i) EdgeMap[i] /= mx;
        });
}

// Needs the normalised edge map. Looks at one pixel in nine, so thin edges yield scattered points,
// not a connected outline.
void SFDContext::CollectContourPoints() {
    ContourPts.clear();
    ContourPts.reserve(4096);
    for (int y = 1; y < h - 1; y += 3)
        for (int x = 1; x < w - 1; x += 3)
            if (EdgeMap[static_cast<size_t>(y) * w + x] >= 0.16f) ContourPts.push_back({x, y});
    ContourCount = static_cast<int>(ContourPts.size());
}

void SFDContext::InitTiles() {
    TilesX = (w + 15) / 16;
    TilesY = (h + 15) / 16;
    const int n = TilesX * TilesY;
    TileArea.assign(n, 0);
    TileCoveredCount.assign(n, 0);
    OpenTiles.resize(n);
    for (int i = 0; i < n; ++i) {
        const int tx = i % TilesX, ty = i / TilesX;
        // The clipped area is what CompactOpenTiles compares with, so that cut-off border tiles
        // can also count as full.
        TileArea[i] = (std::min(16 * (tx + 1), w) - 16 * tx) * (std::min(16 * (ty + 1), h) - 16 * ty);
        OpenTiles[i] = i;
    }
    OpenTilesCount = n;
    Covered.assign(static_cast<size_t>(w) * h, 0);
    CoveredBits.assign((static_cast<size_t>(w) * h + 63) / 64, 0);
    CoveredCount = 0;
}

void SFDContext::CompactOpenTiles() {
    int i = 0;
    while (i < OpenTilesCount) {
        const int t = OpenTiles[i];
        if (TileCoveredCount[t] < TileArea[t]) {
            ++i;
        } else {
            --OpenTilesCount;
            // The last open tile fills the gap and `i` stays put, because the moved tile has not
            // been tested yet. The order of the list is not kept, and entries from OpenTilesCount
            // on are stale.
            OpenTiles[i] = OpenTiles[OpenTilesCount];
        }
    }
}

// The search reads the tables through SatStride, so they must be built first. The search itself
// draws no random numbers; only the sort does.
void SFDContext::ComputeUniformIslands(float minHalf, float maxHalf, float colorTolSq) {
    BuildSumTables();
    FindUniformIslands(minHalf, maxHalf, colorTolSq);
    SortUniformIslands();
}

void SFDContext::BuildSumTables() {
    // The tables are built in two parallel steps, sums along each row and then down
    // each column; their arithmetic is modulo 2^32 (2^16 for the edge bits, whose
    // windows hold at most 121 x 121 pixels), where the order of additions does not
    // change a sum.
    const int S = w + 1;
    const size_t size = static_cast<size_t>(S) * (h + 1);
    EdgeCounts.assign(size, 0);
    std::vector<uint16_t>& edge = EdgeCounts;
    Sat.assign(size, SFDSums());
    CheckCancellation();
    ParallelForBands(0, h, 16, [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            // Row y of the picture goes to table row y + 1, leaving row 0 and column 0 at zero so
            // that SatBox needs no special case at the borders.
            const size_t r1 = static_cast<size_t>(y + 1) * S;
            const float* edges = &EdgeMap[static_cast<size_t>(y) * w];
            const uint32_t* row = reinterpret_cast<const uint32_t*>(SrcRows[y]);
            SFDSums run;
            uint16_t edgeRun = 0;
            for (int x = 0; x < w; ++x) {
                const uint32_t p = row[x];
                const uint32_t R = PixR(p), G = PixG(p), B = PixB(p);
                run.R += R, run.G += G, run.B += B;
                run.R2 += R * R, run.G2 += G * G, run.B2 += B * B;
                edgeRun = static_cast<uint16_t>(edgeRun + (edges[x] > 0.15f ? 1 : 0));
                Sat[r1 + x + 1] = run;
                edge[r1 + x + 1] = edgeRun;
            }
        }
    });
    CheckCancellation();
    // Each band owns a range of columns, because every row needs the finished row above it. Table
    // row 1 is already complete after the first step, so the additions start at row 2.
    ParallelForBands(1, S, 64, [&](int from, int to) {
        for (int y = 2; y <= h; ++y) {
            SFDSums* cur = &Sat[static_cast<size_t>(y) * S];
            const SFDSums* above = cur - S;
            uint16_t* curEdge = &edge[static_cast<size_t>(y) * S];
            const uint16_t* aboveEdge = curEdge - S;
            for (int x = from; x < to; ++x) {
                cur[x].R += above[x].R, cur[x].G += above[x].G, cur[x].B += above[x].B;
                cur[x].R2 += above[x].R2, cur[x].G2 += above[x].G2, cur[x].B2 += above[x].B2;
                curEdge[x] = static_cast<uint16_t>(curEdge[x] + aboveEdge[x]);
            }
        }
    });
    CheckCancellation();
    SatStride = S;
}

void SFDContext::FindUniformIslands(float minHalf, float maxHalf, float colorTolSq) {
    const int S = SatStride;
    const std::vector<uint16_t>& edge = EdgeCounts;
    // Counts edge pixels in an inclusive rectangle. The cast back to 16 bits undoes any wrap in
    // the entries: 4 - 65534 becomes 6.
    auto edgeCountIn = [&](int x0, int y0, int x1, int y1) {
        return static_cast<uint16_t>(edge[(y1 + 1) * static_cast<size_t>(S) + x1 + 1] - edge[y0 * static_cast<size_t>(S) + x1 + 1] -
                                     edge[(y1 + 1) * static_cast<size_t>(S) + x0] + edge[y0 * static_cast<size_t>(S) + x0]);
    };

    // Islands on a 3-pixel grid, each grid row on its own, joined in row order.
    const int m = std::max(1, static_cast<int>(std::ceil(minHalf)));
    const int T = static_cast<int>(maxHalf);
    // Number of grid rows with m <= y < h - m. With h = 100 and m = 5 that is 92 / 3 = 30, the
    // last at y = 92.
    const int gridRows = h - m > m ? (h - m - m + 2) / 3 : 0;
    std::vector<std::vector<SFDUniformCenter>> found(static_cast<size_t>(gridRows));
    // Each grid row fills its own list, so the joined order does not depend on thread timing.
    ParallelFor(0, gridRows, [&](int k) {
        const int y = m + 3 * k;
        std::vector<SFDUniformCenter>& out = found[k];
        for (int x = m; x < w - m; x += 3) {
            // The distance to the nearest border limits the square, so the table lookups stay in
            // range.
            int hi = std::min(T, std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y)));
            int lo = m, best = -1;
            // Binary search over whole half-sizes. For 5 to 20 it tries 12 (passes), 16 (fails),
            // 14 (passes), 15 (fails) and keeps 14. `best` only ever holds a size that was tested
            // and passed.
            while (lo <= hi) {
                const int mid = (lo + hi) >> 1;
                const int x0 = x - mid, y0 = y - mid, x1 = x + mid, y1 = y + mid;
                const double n = static_cast<double>(2 * mid + 1) * (2 * mid + 1);
                // An edge pixel inside this square is also inside every larger one, so only
                // smaller sizes remain possible.
                if (edgeCountIn(x0, y0, x1, y1) > 0) {
                    hi = mid - 1;
                    continue;
                }
                const SFDBoxSums sums = SatBox(x0, y0, x1, y1);
                double var = 0;
                const int64_t plain[3] = {sums.R, sums.G, sums.B};
                const int64_t squares[3] = {sums.R2, sums.G2, sums.B2};
                for (int c = 0; c < 3; ++c) {
                    const double mean = plain[c] / n;
                    // Mean of the squares minus square of the mean, added over the three channels.
                    // Red values split evenly between 10 and 14 give 148 - 144 = 4.
                    var += squares[c] / n - mean * mean;
                }
                if (var > colorTolSq) {
                    hi = mid - 1;
                } else {
                    best = mid;
                    lo = mid + 1;
                }
            }
            if (best >= m) out.push_back({x, y, static_cast<float>(best)});
        }
    });
    CheckCancellation();
    size_t count = 0;
    for (const auto& row : found) count += row.size();
    UniformCenters.clear();
    UniformCenters.reserve(count);
    for (const auto& row : found) UniformCenters.insert(UniformCenters.end(), row.begin(), row.end());
    UniformCount = static_cast<int>(UniformCenters.size());
    UniformCursor = 0;
}

void SFDContext::SortUniformIslands() {
    UniformCursor = 0;
    if (UniformCount >= 2) SortUniformCenters(UniformCenters, 0, UniformCount - 1);
}

namespace {

template <typename T, typename Key>
void QuickSortDescending(std::vector<T>& a, int lo, int hi, Key key) {
    // The key is copied, so swaps cannot change the pivot. The range must not be empty, and each
    // call draws from the generator, so the number of draws depends on the data.
    const float pivot = key(a[lo + Random(hi - lo + 1)]);
    int i = lo, j = hi;
    while (i <= j) {
        while (key(a[i]) > pivot) ++i;
        while (pivot > key(a[j])) --j;
        // Both scans stop at keys equal to the pivot, which keeps them inside the range and splits
        // runs of equal keys evenly.
        if (i <= j) {
            std::swap(a[i], a[j]);
            ++i;
            --j;
        }
    }
    // Elements left between j and i equal the pivot and are already in place.
    if (lo < j) QuickSortDescending(a, lo, j, key);
    if (i < hi) QuickSortDescending(a, i, hi, key);
}

} // namespace

void SortUniformCenters(std::vector<SFDUniformCenter>& a, int lo, int hi) {
    QuickSortDescending(a, lo, hi, [](const SFDUniformCenter& c) { return c.MaxHalf; });
}

void SortCandidates(std::vector<SFDCandidate>& a, int lo, int hi) {
    QuickSortDescending(a, lo, hi, [](const SFDCandidate& c) { return c.Score; });
}

} // namespace tq
