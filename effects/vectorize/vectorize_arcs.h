#pragma once
// Shared arcs of Vectorize: a boundary between two regions is stored once, in a
// canonical direction, and every traced loop refers to it (possibly reversed), so that
// neighbouring outlines use the same curve.
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tq {

// A vertex on the lattice of pixel corners: (x, y) is the top-left corner of pixel (x, y).
struct LatticePoint {
    int32_t x = 0, y = 0;
    bool operator==(const LatticePoint&) const = default;
};

// Row-major order: a.y < b.y, or equal rows and a.x < b.x.
inline bool PointLess(const LatticePoint& a, const LatticePoint& b) { return a.y < b.y || (a.y == b.y && a.x < b.x); }

struct ArcInstance {
    int32_t arcId = 0;
    bool reversed = false;  // the loop walks the arc against its stored direction
};

struct RawLoop {
    int32_t region = 0;
    std::vector<ArcInstance> arcs;
};

struct VectArc {
    bool closed = false;              // a whole ring without junctions
    std::vector<LatticePoint> pts;    // canonical order; an open arc includes both junctions
};

// FNV-1a over the X and Y of every point (as unsigned 32-bit values).
uint64_t ArcKey(const std::vector<LatticePoint>& pts);

class ArcTable {
public:
    // Puts `pts` in canonical direction (reversing it in place when needed) and returns
    // the arc's index; `reversed` tells whether it was reversed.
    int32_t InternOpen(std::vector<LatticePoint>& pts, bool& reversed);
    // A ring: canonical rotation (from its least point) and direction.
    int32_t InternClosed(const std::vector<LatticePoint>& ring);

    const std::vector<VectArc>& Arcs() const { return arcs_; }
    std::vector<VectArc>& Arcs() { return arcs_; }

private:
    int32_t Intern(std::vector<LatticePoint> pts, bool closed);
    std::vector<VectArc> arcs_;
    // Key -> arcs with that key; a hit compares the points, so a collision of two
    // different lists makes a new arc.
    std::unordered_multimap<uint64_t, int32_t> index_;
};

} // namespace tq
