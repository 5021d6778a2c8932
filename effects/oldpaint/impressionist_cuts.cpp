/*
 * Decides at which dab, row and column a stroke stops because it has covered too many source
 * pixels far from its colours. ImpBlocks condenses the source into block ranges for a cheap first
 * test; FindCut and PlanCut then count exactly and leave the answer in CutJ, CutY and CutX, which
 * PaintStrokeBand obeys. The stroke's geometry, colours and BailT must be set beforehand, and the
 * dab window, disc and coverage limits must match those of the painting loop.
 */
#include "effects/oldpaint/impressionist_cuts.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace tq {

// Sizes round up, so a width of 17 gives 2 blocks and each block holds at least one pixel.
// Starting from the inverted range 255..0 lets that pixel set both ends.
void ImpBlocks::Build(const OPImage& img) {
    BX = (img.W + 15) / 16;
    BY = (img.H + 15) / 16;
    MinC.assign(size_t(BX) * size_t(BY) * 3, 255);
    MaxC.assign(size_t(BX) * size_t(BY) * 3, 0);
    for (int32_t y = 0; y < img.H; ++y) {
        const uint8_t* row = img.Row(y);
        for (int32_t x = 0; x < img.W; ++x) {
            const size_t b = (size_t(y / 16) * size_t(BX) + size_t(x / 16)) * 3;
            for (int k = 0; k < 3; ++k) {
                const uint8_t v = row[size_t(x) * 3 + size_t(k)];
                MinC[b + size_t(k)] = std::min(MinC[b + size_t(k)], v);
                MaxC[b + size_t(k)] = std::max(MaxC[b + size_t(k)], v);
            }
        }
    }
}

// A true result proves nothing, because the extremes of a block may come from different pixels; a
// false one is final. The rectangle isn't clipped here, so it must lie within the blocks.
bool ImpBlocks::MayBail(const ImpStroke& k, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    int32_t lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    for (int32_t by = y1 >> 4; by <= y2 >> 4; ++by)
        for (int32_t bx = x1 >> 4; bx <= x2 >> 4; ++bx) {
            const size_t b = (size_t(by) * size_t(BX) + size_t(bx)) * 3;
            for (int c = 0; c < 3; ++c) {
                lo[c] = std::min<int32_t>(lo[c], MinC[b + size_t(c)]);
                hi[c] = std::max<int32_t>(hi[c], MaxC[b + size_t(c)]);
            }
        }
    // Blue, green, red, the byte order in which DabDiff reads a pixel.
    const int32_t main[3] = {k.B, k.G, k.R}, border[3] = {k.b2, k.g2, k.r2};
    // Starts at 1 as DabDiff does. The largest distance between two ranges lies at their ends:
    // with source bytes 100..140, main 60 and border 120 in all three channels, each adds 80, the
    // sum is 241 and a BailT of 500 is out of reach.
    int32_t sum = 1;
    for (int c = 0; c < 3; ++c)
        sum += std::max({std::abs(hi[c] - main[c]), std::abs(lo[c] - main[c]), std::abs(hi[c] - border[c]),
                         std::abs(lo[c] - border[c])});
    return sum >= k.BailT;
}

bool FindCut(ImpStroke& k, const ImpEnv& e, int32_t maxBad) {
    k.CutJ = kNoCut;
    if (k.steps <= 0) return false;
    const OPImage& src = *e.Src;
    const int32_t w = src.W, h = src.H;
    DiscSpanArray spans;
    DiscSpans(k, spans);
    int64_t bad = 0;
    for (int32_t j = 1; j <= k.steps; ++j) {
        const int32_t cx = DabX(k, j), cy = DabY(k, j);
        const int32_t ya = std::max(cy - k.wy2, 0), yb = std::min(cy + k.wy2 - 1, h - 1);
        for (int32_t y = ya; y <= yb; ++y) {
            // A half width of -1 makes xs at least cx + 1 and xe at most cx - 1, so the row is
            // skipped.
            const int32_t half = spans[size_t(y - cy + k.wy2)];
            const int32_t xs = std::max({cx - k.wx2, 0, cx - half}), xe = std::min({w - 1, cx + k.wx2 - 1, cx + half});
            const uint8_t* s = src.Row(y);
            const size_t brushRow = size_t(y - cy + e.BHdiv2) * size_t(e.BW);
            for (int32_t x = xs; x <= xe; ++x) {
                const int32_t a = e.BrA[brushRow + size_t(x - cx + e.BWdiv2)];
                if (a < 15) continue;
                if (DabDiff(s + size_t(x) * 3, DabColour(k, a)) < k.BailT) continue;
                // A pixel under several overlapping dabs counts once for each of them.
                ++bad;
                if (bad > maxBad && !k.RowBreak) {
                    k.CutJ = j, k.CutY = y, k.CutX = x;
                    return true;
                }
            }
            // With RowBreak the count runs on to the row's end, and CutX = kNoCut lets the painter
            // finish that row. Otherwise the cut pixel itself is already left unpainted.
            if (bad > maxBad) {
                k.CutJ = j, k.CutY = y, k.CutX = kNoCut;
                return true;
            }
        }
    }
    return false;
}

namespace {

struct RowPlan {
    int32_t xs = INT32_MAX, xe = INT32_MIN;  // union of the dab spans
    int32_t jLo = INT32_MAX, jHi = INT32_MIN;  // dabs touching the row
};

struct Candidate {
    int32_t x, y;
};

// Ordered by dab, then row, then column, the order in which FindCut meets the pixels; the two
// answers agree because of it.
struct BadEvent {
    int32_t j, y, x;
    friend bool operator<(const BadEvent& a, const BadEvent& b) {
        return std::tie(a.j, a.y, a.x) < std::tie(b.j, b.y, b.x);
    }
};

// The largest difference any coverage can give at source byte s between the main
// value m and the border value n: the colour laid lies between the two.
int32_t WorstDiff(int32_t s, int32_t m, int32_t n) { return std::max(std::abs(s - m), std::abs(s - n)); }

} // namespace

bool PlanCut(ImpStroke& k, const ImpEnv& e, int32_t maxBad) {
    k.CutJ = kNoCut;
    if (k.steps <= 0) return false;
    const OPImage& src = *e.Src;
    const int32_t w = src.W, h = src.H;
    DiscSpanArray spans;
    DiscSpans(k, spans);

    // Kept from call to call on the planning thread: no allocation per stroke.
    thread_local std::vector<RowPlan> rows;
    thread_local std::vector<Candidate> candidates;
    thread_local std::vector<BadEvent> events;
    // Rows are indexed from YLo, so YLo..YHi must already enclose all clipped dab rows.
    rows.assign(size_t(k.YHi - k.YLo + 1), RowPlan{});
    candidates.clear();
    events.clear();
    int64_t area = 0;
    for (int32_t j = 1; j <= k.steps; ++j) {
        const int32_t cx = DabX(k, j), cy = DabY(k, j);
        const int32_t ya = std::max(cy - k.wy2, 0), yb = std::min(cy + k.wy2 - 1, h - 1);
        for (int32_t y = ya; y <= yb; ++y) {
            const int32_t half = spans[size_t(y - cy + k.wy2)];
            const int32_t xs = std::max({cx - k.wx2, 0, cx - half}), xe = std::min({w - 1, cx + k.wx2 - 1, cx + half});
            if (xe < xs) continue;
            // Adds up the pixels FindCut would visit, to weigh against the cost of listing.
            area += xe - xs + 1;
            RowPlan& r = rows[size_t(y - k.YLo)];
            r.xs = std::min(r.xs, xs), r.xe = std::max(r.xe, xe);
            r.jLo = std::min(r.jLo, j), r.jHi = std::max(r.jHi, j);
        }
    }

    int64_t cost = 0;
    for (size_t ri = 0; ri < rows.size(); ++ri) {
        const RowPlan& r = rows[ri];
        if (r.xe < r.xs) continue;
        const int32_t y = k.YLo + int32_t(ri);
        const uint8_t* s = src.Row(y);
        for (int32_t x = r.xs; x <= r.xe; ++x) {
            const uint8_t* p = s + size_t(x) * 3;
            if (WorstDiff(p[2], k.R, k.r2) + WorstDiff(p[1], k.G, k.g2) + WorstDiff(p[0], k.B, k.b2) + 1 < k.BailT)
                continue;
            candidates.push_back({x, y});
            // An upper bound on the dabs to test for this pixel, as some between jLo and jHi may
            // miss it.
            cost += r.jHi - r.jLo + 1;
        }
    }
    if (candidates.empty()) return false;
    // With an area of 1000, a cost of 500 still lists the events while 501 takes the plain walk.
    if (area < 2 * cost) return FindCut(k, e, maxBad);

    for (const Candidate& c : candidates) {
        const RowPlan& r = rows[size_t(c.y - k.YLo)];
        const uint8_t* p = src.Row(c.y) + size_t(c.x) * 3;
        for (int32_t j = r.jLo; j <= r.jHi; ++j) {
            const int32_t cx = DabX(k, j), cy = DabY(k, j);
            if (c.y < cy - k.wy2 || c.y > cy + k.wy2 - 1) continue;
            const int32_t half = spans[size_t(c.y - cy + k.wy2)];
            // The row's union of spans is wider than a single dab, so each dab's own window and
            // disc are checked again. The picture's edges need no test, since candidates come from
            // clipped spans.
            if (c.x < std::max(cx - k.wx2, cx - half) || c.x > std::min(cx + k.wx2 - 1, cx + half)) continue;
            const int32_t a = e.BrA[size_t(c.y - cy + e.BHdiv2) * size_t(e.BW) + size_t(c.x - cx + e.BWdiv2)];
            if (a < 15) continue;
            if (DabDiff(p, DabColour(k, a)) < k.BailT) continue;
            events.push_back({j, c.y, c.x});
        }
    }
    if (int64_t(events.size()) <= int64_t(maxBad)) return false;
    // Events were gathered pixel by pixel, not in painting order. Just one position matters, so a
    // full sort is spared: for maxBad 2 it is index 2, the third event. maxBad must not be
    // negative.
    std::nth_element(events.begin(), events.begin() + maxBad, events.end());
    const BadEvent& cut = events[size_t(maxBad)];
    k.CutJ = cut.j;
    k.CutY = cut.y;
    k.CutX = k.RowBreak ? kNoCut : cut.x;
    return true;
}

} // namespace tq
