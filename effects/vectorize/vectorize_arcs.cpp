/*
 * Stores each boundary once by bringing its points into a canonical order and looking that up by
 * hash. InternOpen and InternClosed normalise their input, then Intern returns the index of an
 * equal arc or appends a new one, so indices returned earlier keep their meaning.
 */
#include "effects/vectorize/vectorize_arcs.h"

#include <algorithm>

namespace tq {

uint64_t ArcKey(const std::vector<LatticePoint>& pts) {
    uint64_t h = 14695981039346656037ull;
    for (const LatticePoint& p : pts) {
        h ^= static_cast<uint64_t>(static_cast<uint32_t>(p.x));
        h *= 1099511628211ull;
        h ^= static_cast<uint64_t>(static_cast<uint32_t>(p.y));
        h *= 1099511628211ull;
    }
    return h;
}

int32_t ArcTable::Intern(std::vector<LatticePoint> pts, bool closed) {
    const uint64_t key = ArcKey(pts);
    const auto range = index_.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
        const VectArc& a = arcs_[static_cast<size_t>(it->second)];
        if (a.closed == closed && a.pts == pts) return it->second;
    }
    const int32_t id = static_cast<int32_t>(arcs_.size());
    arcs_.push_back(VectArc{closed, std::move(pts)});
    index_.emplace(key, id);
    return id;
}

int32_t ArcTable::InternOpen(std::vector<LatticePoint>& pts, bool& reversed) {
    reversed = false;
    const size_t n = pts.size();
    // Compares the list with its own reverse, and the first difference decides. The loop looks
    // past the ends because an arc may start and finish at the same junction.
    for (size_t i = 0; i < n; ++i) {
        if (PointLess(pts[n - 1 - i], pts[i])) {
            reversed = true;
            break;
        }
        if (PointLess(pts[i], pts[n - 1 - i])) break;
    }
    if (reversed) std::reverse(pts.begin(), pts.end());
    return Intern(pts, false);
}

int32_t ArcTable::InternClosed(const std::vector<LatticePoint>& p) {
    const size_t n = p.size();
    size_t s = 0;
    for (size_t i = 1; i < n; ++i)
        if (PointLess(p[i], p[s])) s = i;
    std::vector<LatticePoint> canon(n);
    // The smaller neighbour of the least point comes second, so a ring walked either way gives the
    // same list.
    const bool backwards = n > 0 && PointLess(p[(s + n - 1) % n], p[(s + 1) % n]);
    for (size_t i = 0; i < n; ++i) canon[i] = backwards ? p[(s + 2 * n - i) % n] : p[(s + i) % n];
    return Intern(std::move(canon), true);
}

} // namespace tq
