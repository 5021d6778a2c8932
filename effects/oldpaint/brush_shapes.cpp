/*
 * Finds how far a brush tip must be turned to lie straight and resamples it that way. The hull
 * from OldBrushHull feeds MinAreaRectAngle, and RotateBrushMask takes the same polygon with the
 * chosen angle. Angle search and resampling both measure through RotatedBounds, so they share one
 * sign convention; changing it in one place would cut the stamp to the wrong box.
 */
#include "effects/oldpaint/brush_shapes.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace tq {

namespace {

long double Cross(const QPointF& o, const QPointF& a, const QPointF& b) {
    return (static_cast<long double>(a.x()) - o.x()) * (static_cast<long double>(b.y()) - o.y()) -
           (static_cast<long double>(a.y()) - o.y()) * (static_cast<long double>(b.x()) - o.x());
}

// Round to the nearest integer, halves to even.
int64_t RoundEven(double v) { return std::llrint(v); }

} // namespace

// Two extremes per row are enough, since pixels between them can't lie on the outside of the hull.
// Pixels count as unit squares, hence the + 1: a lone pixel at (2, 3) gives the corners (2, 3) to
// (3, 4).
std::vector<QPointF> OldBrushHull(const uint8_t* mask, int32_t w, int32_t h) {
    // The points are single-precision values, as the hull's rules compare them.
    std::vector<QPointF> points;
    for (int32_t y = 0; y < h; ++y) {
        int32_t x0 = -1, x1 = -1;
        for (int32_t x = 0; x < w; ++x)
            if (mask[size_t(y) * w + x] > 7) {
                if (x0 < 0) x0 = x;
                x1 = x;
            }
        if (x0 < 0) continue;
        points.emplace_back(float(x0), float(y));
        points.emplace_back(float(x0), float(y + 1));
        points.emplace_back(float(x1 + 1), float(y));
        points.emplace_back(float(x1 + 1), float(y + 1));
    }
    if (points.empty()) return {};
    std::sort(points.begin(), points.end(), [](const QPointF& a, const QPointF& b) {
        const float ax = float(a.x()), bx = float(b.x());
        return ax < bx || (ax == bx && float(a.y()) < float(b.y()));
    });
    std::vector<QPointF> hull(points.size() * 2);
    size_t k = 0;
    for (const QPointF& p : points) {
        while (k >= 2 && Cross(hull[k - 2], hull[k - 1], p) <= 0) --k;
        hull[k++] = p;
    }
    // The return pass may not pop points of the finished first chain, so it needs one new point of
    // its own before it starts dropping any.
    const size_t t = k + 1;
    for (size_t i = points.size() - 1; i-- > 0;) {
        while (k >= t && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
        hull[k++] = points[i];
    }
    // The return pass ends on the starting point again; that repeat is cut off.
    hull.resize(std::max<size_t>(k - 1, 1));
    return hull;
}

void RotatedBounds(const std::vector<QPointF>& poly, double angle, double& minX, double& minY, double& maxX,
                   double& maxY) {
    const double c = std::cos(angle), s = std::sin(angle);
    minX = minY = DBL_MAX;
    maxX = maxY = -DBL_MAX;
    for (const QPointF& p : poly) {
        const double x = p.x() * c - p.y() * s, y = p.x() * s + p.y() * c;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
}

// A convex polygon's smallest enclosing rectangle has a side along one of its edges, so trying the
// edge directions is enough.
double MinAreaRectAngle(const std::vector<QPointF>& poly) {
    const size_t n = poly.size();
    if (n == 0) return 0;
    double best = DBL_MAX, bestAngle = 0;
    double minX, minY, maxX, maxY;
    for (long i = -1; i < long(n); ++i) {
        double angle = 0;
        if (i >= 0) {
            const QPointF& a = poly[size_t(i)];
            const QPointF& b = poly[(size_t(i) + 1) % n];
            angle = -std::atan2(b.y() - a.y(), b.x() - a.x());
        }
        RotatedBounds(poly, angle, minX, minY, maxX, maxY);
        const double area = (maxY - minY) * (maxX - minX);
        // The margin keeps rounding noise from replacing an equally good earlier angle: an upright
        // rectangle stays at 0.
        if (area < best - 1e-6) {
            best = area;
            bestAngle = angle;
        }
    }
    // The bounds still hold the last angle tried, so they are measured again for the best one.
    RotatedBounds(poly, bestAngle, minX, minY, maxX, maxY);
    return maxY - minY > maxX - minX ? bestAngle + 1.5707963267948966 : bestAngle;
}

OPBrush RotateBrushMask(const uint8_t* mask, int32_t w, int32_t h, const std::vector<QPointF>& poly, double angle) {
    double minX, minY, maxX, maxY;
    RotatedBounds(poly, angle, minX, minY, maxX, maxY);
    const double c = std::cos(angle), s = std::sin(angle);
    OPBrush out;
    // An empty polygon has no bounds: the smallest stamp.
    const bool bounded = minX <= maxX && minY <= maxY;
    const int64_t bw = bounded ? RoundEven(maxX - minX) : 0, bh = bounded ? RoundEven(maxY - minY) : 0;
    out.W = bw > 0 ? int32_t(std::min<int64_t>(bw, 1 << 15)) : 1;
    out.H = bh > 0 ? int32_t(std::min<int64_t>(bh, 1 << 15)) : 1;
    out.Px.assign(size_t(out.W) * out.H * 4, 0);
    if (!bounded) return out;
    // One output column to the right moves the source point by (cos, -sin), the inverse of the
    // turn in RotatedBounds.
    const int64_t dU = RoundEven(c * 65536), dV = RoundEven(s * 65536);
    for (int32_t r = 0; r < out.H; ++r) {
        int64_t u = RoundEven(((minX + 0.5) * c + (minY + r + 0.5) * s) * 65536);
        int64_t v = RoundEven(((minY + r + 0.5) * c - (minX + 0.5) * s) * 65536);
        uint8_t* row = out.Px.data() + size_t(r) * out.W * 4;
        for (int32_t q = 0; q < out.W; ++q) {
            // The sign tests must come before the divisions, which truncate towards zero: u = -1
            // would otherwise read column 0. Samples outside the mask stay 0.
            if (u >= 0 && v >= 0 && u / 65536 < w && v / 65536 < h) row[q * 4 + 3] = mask[size_t(v / 65536) * w + size_t(u / 65536)];
            u += dU;
            v -= dV;
        }
    }
    return out;
}

} // namespace tq
