/*
 * Walks the outlines of labelled pixel regions corner by corner and stores them as loops of arcs.
 * A row scan starts a walk at left edges not yet walked; the walk marks the left edges it passes,
 * which tells the scan that a loop, outer or hole, is done. The corners go into two scratch lists,
 * are cut between junctions and are handed to the arc table.
 */
#include "effects/vectorize/vectorize_tracing.h"

#include <functional>

namespace tq {

namespace {
constexpr int kDx[4] = {1, 0, -1, 0};
constexpr int kDy[4] = {0, 1, 0, -1};
} // namespace

BoundaryTracer::BoundaryTracer(const VectorizeRunState& state)
    : s_(state), visited_(static_cast<size_t>(state.w) * state.h, 0) {}

int BoundaryTracer::LabelAt(int x, int y) const {
    // Outside counts as label -1, so the picture's border acts as one more region: two regions
    // meeting at it form a junction.
    if (x < 0 || y < 0 || x >= s_.w || y >= s_.h) return -1;
    return s_.labelMap[static_cast<size_t>(y) * s_.w + static_cast<size_t>(x)];
}

bool BoundaryTracer::IsJunctionVertex(int x, int y) const {
    const int a = LabelAt(x - 1, y - 1), b = LabelAt(x, y - 1), c = LabelAt(x - 1, y), d = LabelAt(x, y);
    int distinct = 1;
    if (b != a) ++distinct;
    if (c != a && c != b) ++distinct;
    if (d != a && d != b && d != c) ++distinct;
    return distinct > 2 || (b == c && a == d && a != b);
}

// Pixel (c0, r0) must differ from its left neighbour, because the walk begins down its left edge
// and ends on coming back to that same edge.
void BoundaryTracer::TraceLoop(int c0, int r0) {
    const int region = LabelAt(c0, r0);
    auto in = [&](int x, int y) { return LabelAt(x, y) == region; };
    vertices_.clear();
    junctions_.clear();
    int x = c0, y = r0, d = 1;
    for (;;) {
        if (d == 1) visited_[static_cast<size_t>(y) * s_.w + static_cast<size_t>(x)] = 1;
        x += kDx[d];
        y += kDy[d];
        // a is the pixel ahead on the left, b the one ahead on the right. Without a the walk turns
        // left even when b is set, so pixels touching only at a corner are not joined.
        bool a, b;
        switch (d) {
        case 0: a = in(x, y - 1); b = in(x, y); break;
        case 1: a = in(x, y); b = in(x - 1, y); break;
        case 2: a = in(x - 1, y); b = in(x - 1, y - 1); break;
        default: a = in(x - 1, y - 1); b = in(x, y - 1); break;
        }
        const int nd = a ? (b ? (d + 1) % 4 : d) : (d + 3) % 4;
        const bool junction = IsJunctionVertex(x, y);
        // Junctions are recorded on straight runs too, so neighbours cut their common border at
        // the same corners.
        if (nd != d || junction) {
            if (junction) junctions_.push_back(static_cast<int>(vertices_.size()));
            vertices_.push_back(LatticePoint{x, y});
        }
        d = nd;
        if (x == c0 && y == r0 && d == 1) break;
    }
    const int n = static_cast<int>(vertices_.size());
    if (n <= 2) return;
    RawLoop loop;
    loop.region = region;
    const int k = static_cast<int>(junctions_.size());
    if (k == 0) {
        loop.arcs.push_back(ArcInstance{arcs_.InternClosed(vertices_), false});
    } else {
        for (int i = 0; i < k; ++i) {
            const int from = junctions_[static_cast<size_t>(i)];
            // With 6 vertices and junctions at 1 and 4, the arcs are 1..4 and 4..7, the second
            // wrapping to 4, 5, 0, 1. A lone junction gives one arc that returns to itself.
            const int to = i + 1 < k ? junctions_[static_cast<size_t>(i + 1)] : junctions_[0] + n;
            std::vector<LatticePoint> pts;
            for (int j = from; j <= to; ++j) pts.push_back(vertices_[static_cast<size_t>(j % n)]);
            bool reversed = false;
            const int32_t id = arcs_.InternOpen(pts, reversed);
            loop.arcs.push_back(ArcInstance{id, reversed});
        }
    }
    loops_.push_back(std::move(loop));
}

void BoundaryTracer::TraceAll(const std::function<void(int)>& onRows) {
    const int w = s_.w;
    for (int y = 0; y < s_.h; ++y) {
        for (int x = 0; x < w; ++x) {
            const size_t p = static_cast<size_t>(y) * w + static_cast<size_t>(x);
            const int label = s_.labelMap[p];
            if (s_.regionPal[static_cast<size_t>(label)] == kNoColour) continue;
            if (x > 0 && s_.labelMap[p - 1] == label) continue;
            if (visited_[p]) continue;
            TraceLoop(x, y);
        }
        if (onRows && (y % 64) == 0) onRows(y);
    }
}

} // namespace tq
