/*
 * Takes label images to outlines and outlines back to pixels. A ComponentMap divides the image
 * into connected areas and traces the outer border of one as a closed polygon, thinned by
 * SimplifyPath. The other functions round, measure, cut and fill such polygons. Polygons are
 * closed implicitly: the last point joins the first, which is not repeated.
 */
#include "effects/classic/polygon_tools.h"

#include <algorithm>
#include <cmath>

namespace tq::classic {

ComponentMap::ComponentMap(const std::vector<int32_t>& labels, int32_t w, int32_t h) : W(w), H(h) {
    const size_t n = size_t(w) * size_t(h);
    Map.assign(n, -1);
    std::vector<int32_t> stack;
    stack.reserve(1024);
    // The scan runs in raster order, so First holds the leftmost pixel of a component's top row;
    // Trace relies on that for its start.
    for (size_t i = 0; i < n; ++i) {
        if (Map[i] >= 0) continue;
        const int32_t k = Count(), lab = labels[i];
        Label.push_back(lab);
        First.push_back(static_cast<int32_t>(i));
        Size.push_back(0);
        Map[i] = k;
        stack.push_back(static_cast<int32_t>(i));
        int32_t size = 0;
        while (!stack.empty()) {
            const int32_t p = stack.back();
            stack.pop_back();
            ++size;
            const int32_t x = p % w, y = p / w;
            auto visit = [&](int32_t q) {
                if (Map[size_t(q)] < 0 && labels[size_t(q)] == lab) {
                    // Marking on push, not on pop, puts each pixel on the stack only once.
                    Map[size_t(q)] = k;
                    stack.push_back(q);
                }
            };
            if (x + 1 < w) visit(p + 1);
            if (x > 0) visit(p - 1);
            if (y + 1 < h) visit(p + w);
            if (y > 0) visit(p - w);
        }
        Size[size_t(k)] = size;
    }
}

bool ComponentMap::InComponent(int32_t x, int32_t y, int32_t k) const {
    // Positions outside the picture count as foreign, so Trace can follow the picture's border
    // without special cases.
    return x >= 0 && y >= 0 && x < W && y < H && Map[size_t(y) * W + x] == k;
}

// Walks along pixel edges with the component on the right-hand side, starting at the top left
// corner of its first pixel, and records a point at each turn. A single pixel gives its four
// corners. Holes are not traced.
Polyline ComponentMap::Trace(int32_t k, float tol) const {
    const int32_t x0 = First[size_t(k)] % W, y0 = First[size_t(k)] / W;
    const int64_t limit = 4 * int64_t(W) * H;
    Polyline corners;
    int32_t px = x0, py = y0, d = 0;
    bool first = true;
    static constexpr int32_t kDX[4] = {1, 0, -1, 0}, kDY[4] = {0, 1, 0, -1};
    do {
        int32_t ax, ay, bx, by;
        switch (d) {
        case 0: ax = px, ay = py - 1, bx = px, by = py; break;
        case 1: ax = px, ay = py, bx = px - 1, by = py; break;
        case 2: ax = px - 1, ay = py, bx = px - 1, by = py - 1; break;
        default: ax = px - 1, ay = py - 1, bx = px, by = py - 1; break;
        }
        const bool a = InComponent(ax, ay, k), b = InComponent(bx, by, k);
        int32_t nd = d;
        // Testing b first keeps the walk on the current pixel where another touches only
        // diagonally, matching the four-way connection of the fill.
        if (!b) nd = (d + 1) & 3;
        else if (a) nd = (d + 3) & 3;
        if (first || nd != d) corners.push_back({float(px), float(py)});
        first = false;
        d = nd;
        px += kDX[d], py += kDY[d];
    } while ((px != x0 || py != y0) && int64_t(corners.size()) <= limit);

    const int32_t m = static_cast<int32_t>(corners.size());
    if (m <= 2) return {};
    // The repeated start gives the second half of the outline an end point; the output loop leaves
    // it out.
    corners.push_back(corners[0]);
    // The loop is split at the corner farthest from the start, since simplifying needs two
    // distinct ends.
    int32_t far = 0;
    float best = -1;
    for (int32_t i = 0; i < m; ++i) {
        const float dx = corners[size_t(i)].X - corners[0].X, dy = corners[size_t(i)].Y - corners[0].Y;
        const float d2 = dx * dx + dy * dy;
        if (d2 > best) best = d2, far = i;
    }
    std::vector<uint8_t> keep(size_t(m) + 1, 0);
    keep[0] = 1;
    keep[size_t(far)] = 1;
    SimplifyPath(corners, 0, far, keep, tol);
    SimplifyPath(corners, far, m, keep, tol);
    Polyline out;
    for (int32_t i = 0; i < m; ++i)
        if (keep[size_t(i)]) out.push_back(corners[size_t(i)]);
    if (out.size() <= 2) return {};
    return out;
}

// Douglas-Peucker simplification with an explicit stack: the point farthest from the chord is kept
// if it exceeds tol, and both halves are examined again. The caller marks the ends a and b itself.
void SimplifyPath(const Polyline& pts, int32_t a, int32_t b, std::vector<uint8_t>& keep, float tol) {
    std::vector<std::pair<int32_t, int32_t>> stack;
    stack.reserve(64);
    stack.emplace_back(a, b);
    while (!stack.empty()) {
        const auto [ra, rb] = stack.back();
        stack.pop_back();
        if (rb - ra <= 1) continue;
        const PointF pa = pts[size_t(ra)], pb = pts[size_t(rb)];
        const float ex = pb.X - pa.X, ey = pb.Y - pa.Y;
        const float len = std::sqrt(ex * ex + ey * ey);
        float best = -1;
        int32_t at = ra;
        for (int32_t k = ra + 1; k < rb; ++k) {
            const float dx = pts[size_t(k)].X - pa.X, dy = pts[size_t(k)].Y - pa.Y;
            // The cross product over the chord length is the distance to the line; for coinciding
            // ends the distance to that point is used.
            const float dist = len < 1e-6f ? std::sqrt(dx * dx + dy * dy) : std::fabs(dx * ey - dy * ex) / len;
            if (dist > best) best = dist, at = k;
        }
        if (best > tol) {
            keep[size_t(at)] = 1;
            stack.emplace_back(ra, at);
            stack.emplace_back(at, rb);
        }
    }
}

Polyline CutCorners(const Polyline& pts, int32_t rounds) {
    Polyline cur = pts;
    for (int32_t r = 0; r < rounds && !cur.empty(); ++r) {
        const size_t n = cur.size();
        Polyline next;
        next.reserve(2 * n);
        for (size_t i = 0; i < n; ++i) {
            const PointF p = cur[i], q = cur[(i + 1) % n];
            // Each edge is replaced by its points at one and three quarters, so 0 to 4 gives 1 and
            // 3, and every round doubles the point count.
            next.push_back({0.75f * p.X + 0.25f * q.X, 0.75f * p.Y + 0.25f * q.Y});
            next.push_back({0.25f * p.X + 0.75f * q.X, 0.25f * p.Y + 0.75f * q.Y});
        }
        cur = std::move(next);
    }
    return cur;
}

float PolyArea(const Polyline& pts) {
    const size_t n = pts.size();
    float a = 0;
    for (size_t i = 0; i < n; ++i) {
        const PointF p = pts[i], q = pts[(i + 1) % n];
        a = static_cast<float>(double(a) + (double(p.X) * q.Y - double(q.X) * p.Y));
    }
    // The sign depends only on the winding direction, so it is dropped.
    return std::fabs(a) * 0.5f;
}

Polyline ClipHalfPlane(const Polyline& pts, int32_t side, float px, float py, float s, float c) {
    const size_t n = pts.size();
    Polyline out;
    if (n == 0) return out;
    std::vector<float> d(n);
    for (size_t i = 0; i < n; ++i) d[i] = (pts[i].X - px) * s - (pts[i].Y - py) * c;
    // A point on the line belongs to the side that is not 1, so cutting once per side assigns each
    // corner to exactly one piece.
    auto inside = [&](size_t i) { return side == 1 ? d[i] > 0 : d[i] <= 0; };
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        const bool in0 = inside(i), in1 = inside(j);
        if (in0) out.push_back(pts[i]);
        if (in0 != in1 && d[i] != d[j]) {
            // Distances 3 and -1 put the crossing at t = 0.75.
            const float t = d[i] / (d[i] - d[j]);
            out.push_back({pts[i].X + (pts[j].X - pts[i].X) * t, pts[i].Y + (pts[j].Y - pts[i].Y) * t});
        }
    }
    return out;
}

void ScanlineFill(const Polyline& pts, int32_t w, int32_t h,
                  const std::function<void(int32_t y, int32_t x0, int32_t x1)>& span) {
    const size_t n = pts.size();
    if (n == 0) return;
    float lo = pts[0].Y, hi = pts[0].Y;
    for (const PointF& p : pts) lo = std::min(lo, p.Y), hi = std::max(hi, p.Y);
    const int32_t y0 = std::max(0, static_cast<int32_t>(std::floor(lo)));
    const int32_t y1 = std::min(h - 1, static_cast<int32_t>(std::ceil(hi)));
    std::vector<float> xs;
    for (int32_t y = y0; y <= y1; ++y) {
        const float yc = float(y) + 0.5f;
        xs.clear();
        for (size_t i = 0; i < n; ++i) {
            const PointF a = pts[i], b = pts[(i + 1) % n];
            // The half-open test counts a vertex shared by two edges once where the outline passes
            // through, and skips horizontal edges, so the division is by a nonzero height.
            if ((a.Y <= yc && yc < b.Y) || (b.Y <= yc && yc < a.Y))
                xs.push_back(a.X + (yc - a.Y) / (b.Y - a.Y) * (b.X - a.X));
        }
        std::sort(xs.begin(), xs.end());
        for (size_t k = 0; k + 1 < xs.size(); k += 2) {
            // Fills pixels whose centre lies from the left crossing up to, but not including, the
            // right one: 1.2 to 3.7 gives pixels 1 to 3. Polygons sharing an edge therefore do not
            // overlap.
            const int32_t xa = std::max(0, static_cast<int32_t>(std::ceil(xs[k] - 0.5f)));
            const int32_t xb = std::min(w - 1, static_cast<int32_t>(std::ceil(xs[k + 1] - 0.5f)) - 1);
            if (xb >= xa) span(y, xa, xb);
        }
    }
}

} // namespace tq::classic
