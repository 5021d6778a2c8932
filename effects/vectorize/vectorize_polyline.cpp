/*
 * Smooths, thins and measures the point lists that outlines are traced from. A simplification pass
 * picks points of a raw line and records their raw indices; ResampleSpan later uses those indices
 * to walk the raw points between two picks. Tangents come from a separate path: samples taken at
 * unit distances are added into running sums, and a small least-squares solve turns the sums into
 * a direction. Closed lines do not repeat their first point, so their indices wrap, while open
 * lines clamp or stop at the ends. Coordinates are stored as float, but the sums and products are
 * worked out in double.
 */
#include "effects/vectorize/vectorize_polyline.h"

#include "gfx/rounding.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tq {

namespace {

double Dist(const PointF& a, const PointF& b) {
    const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// The second modulo is needed because % keeps the sign of a negative i: Wrap(-1, 5) is (-1 + 5) %
// 5 = 4.
int Wrap(int i, int n) { return ((i % n) + n) % n; }
int ClampIndex(int i, int n) { return std::clamp(i, 0, n - 1); }
int At(int i, int n, bool closed) { return closed ? Wrap(i, n) : ClampIndex(i, n); }

// Cross product of the steps a to b and b to c. Its sign tells which way the line turns at b, and
// it is 0 when the three points lie on one line.
double Cross(const PointF& a, const PointF& b, const PointF& c) {
    return (static_cast<double>(c.y) - b.y) * (static_cast<double>(b.x) - a.x) -
           (static_cast<double>(c.x) - b.x) * (static_cast<double>(b.y) - a.y);
}

// Triangular mean of pts[index(i + j)], j = -r..r, weights r - |j| + 1.
template <typename IndexFn> PointF TriangularMean(const std::vector<PointF>& pts, int i, int r, IndexFn index) {
    // For r = 2 the weights are 1, 2, 3, 2, 1 with sum 9. When index clamps at an open end, the
    // end point is counted several times, which pulls the mean towards it.
    double sx = 0, sy = 0, sw = 0;
    for (int j = -r; j <= r; ++j) {
        const double wt = r - std::abs(j) + 1;
        const PointF& p = pts[static_cast<size_t>(index(i + j))];
        sx += wt * p.x;
        sy += wt * p.y;
        sw += wt;
    }
    return PointF{static_cast<float>(sx / sw), static_cast<float>(sy / sw)};
}

double SegmentDistSq(const PointF& p, const PointF& a, const PointF& b) {
    const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
    const double len2 = dx * dx + dy * dy;
    double px = static_cast<double>(p.x) - a.x, py = static_cast<double>(p.y) - a.y;
    // When a and b coincide there is no direction to project on, and the result is the squared
    // distance to a. Otherwise t is held in 0..1 so that points beyond an end are measured to that
    // end, not to the endless line.
    if (len2 > 0) {
        const double t = std::clamp((px * dx + py * dy) / len2, 0.0, 1.0);
        px -= t * dx;
        py -= t * dy;
    }
    return px * px + py * py;
}

} // namespace

void SmoothPolyline(std::vector<PointF>& p, bool closed, float strength) {
    const int n = static_cast<int>(p.size());
    if (strength <= 0 || n < 3) return;
    const int segments = closed ? n : n - 1;
    double total = 0;
    for (int i = 0; i < segments; ++i) total += Dist(p[static_cast<size_t>(i)], p[static_cast<size_t>((i + 1) % n)]);
    // The radius is at most a twelfth of the length, so short lines are not flattened: length 30
    // allows a radius of 2, and below 12 the line is left as it is, without resampling.
    const int r = static_cast<int>(std::trunc(std::min(static_cast<double>(strength), total / 12.0)));
    if (r < 1) return;
    std::vector<PointF> out{p[0]};
    for (int i = 0; i < segments; ++i) {
        const PointF a = p[static_cast<size_t>(i)], b = p[static_cast<size_t>((i + 1) % n)];
        // Each segment is cut into its rounded length in pieces, so spacing is only about 1: a
        // length of 2.6 gives 3 pieces of 0.87. Counting s from 1 avoids repeating the point where
        // the previous segment ended.
        const int k = std::max(1, RoundI(Dist(a, b)));
        for (int s = 1; s <= k; ++s) {
            const double f = static_cast<double>(s) / k;
            out.push_back(PointF{static_cast<float>(a.x + (static_cast<double>(b.x) - a.x) * f),
                                 static_cast<float>(a.y + (static_cast<double>(b.y) - a.y) * f)});
        }
    }
    // The last segment of a loop ends on p[0] again; without this the start would be in the list
    // twice.
    if (closed) out.pop_back();
    // The means read from this copy, as points already smoothed would otherwise feed into the
    // following ones.
    const std::vector<PointF> copy = out;
    const int m = static_cast<int>(out.size());
    for (int i = closed ? 0 : 1; i < (closed ? m : m - 1); ++i)
        out[static_cast<size_t>(i)] = TriangularMean(copy, i, r, [&](int k) { return At(k, m, closed); });
    p = std::move(out);
}

std::vector<PointF> SimplifyPolyline(const std::vector<PointF>& p, bool closed, float epsilon,
                                     std::vector<int32_t>& keptIdx) {
    const int n = static_cast<int>(p.size());
    keptIdx.clear();
    // Four points or fewer are returned unchanged, with every index kept, so a tiny loop cannot
    // collapse.
    if (n <= 4) {
        for (int i = 0; i < n; ++i) keptIdx.push_back(i);
        return p;
    }
    std::vector<uint8_t> keep(static_cast<size_t>(n), 0);
    const double eps2 = static_cast<double>(epsilon) * epsilon;
    std::vector<std::pair<int, int>> stack;
    keep[0] = 1;
    // A loop has no ends to anchor the splitting, so p[0] and the point farthest from it serve
    // instead. The second range runs up to n, which Wrap turns back into 0. Starting best at -1
    // makes sure some point is picked even if all of them coincide.
    if (closed) {
        int far = 0;
        double best = -1;
        for (int i = 1; i < n; ++i) {
            const double dx = static_cast<double>(p[static_cast<size_t>(i)].x) - p[0].x;
            const double dy = static_cast<double>(p[static_cast<size_t>(i)].y) - p[0].y;
            if (dx * dx + dy * dy > best) {
                best = dx * dx + dy * dy;
                far = i;
            }
        }
        keep[static_cast<size_t>(far)] = 1;
        stack.emplace_back(0, far);
        stack.emplace_back(far, n);
    } else {
        keep[static_cast<size_t>(n - 1)] = 1;
        stack.emplace_back(0, n - 1);
    }
    // Each range is split at its farthest point while that point lies more than epsilon from the
    // chord. The order of the stack does not matter, since results are only flags in keep.
    while (!stack.empty()) {
        const auto [a, b] = stack.back();
        stack.pop_back();
        if (b - a < 2) continue;
        const PointF& pa = p[static_cast<size_t>(Wrap(a, n))];
        const PointF& pb = p[static_cast<size_t>(Wrap(b, n))];
        int bestI = -1;
        double best = -1;
        for (int i = a + 1; i < b; ++i) {
            const double d = SegmentDistSq(p[static_cast<size_t>(Wrap(i, n))], pa, pb);
            if (d > best) {
                best = d;
                bestI = i;
            }
        }
        if (best > eps2) {
            keep[static_cast<size_t>(Wrap(bestI, n))] = 1;
            stack.emplace_back(a, bestI);
            stack.emplace_back(bestI, b);
        }
    }
    std::vector<int> marked;
    for (int i = 0; i < n; ++i)
        if (keep[static_cast<size_t>(i)]) marked.push_back(i);
    const int km = static_cast<int>(marked.size());
    // With only two kept points no corner can be measured between separate neighbours. The corners
    // are judged from marked, taken before any points are added, so the additions do not cause
    // further ones.
    if (km > 2) {
        for (int t = 0; t < km; ++t) {
            if (!closed && (t == 0 || t == km - 1)) continue;
            const PointF& c = p[static_cast<size_t>(marked[static_cast<size_t>(t)])];
            const PointF& prev = p[static_cast<size_t>(marked[static_cast<size_t>(Wrap(t - 1, km))])];
            const PointF& next = p[static_cast<size_t>(marked[static_cast<size_t>(Wrap(t + 1, km))])];
            const double d1x = static_cast<double>(c.x) - prev.x, d1y = static_cast<double>(c.y) - prev.y;
            const double d2x = static_cast<double>(next.x) - c.x, d2y = static_cast<double>(next.y) - c.y;
            const double l = std::sqrt(d1x * d1x + d1y * d1y) * std::sqrt(d2x * d2x + d2y * d2y);
            // A cosine below 0.71 means a turn of more than about 45 degrees. Points with a
            // neighbour at practically the same place are skipped, which also avoids dividing by
            // 0.
            if (l < 0.000001 || (d1x * d2x + d1y * d2y) / l >= 0.71) continue;
            const int ci = marked[static_cast<size_t>(t)];
            for (int off : {-6, -3, 3, 6}) {
                const int k = ci + off;
                if (closed)
                    keep[static_cast<size_t>(Wrap(k, n))] = 1;
                else if (k >= 0 && k < n)
                    keep[static_cast<size_t>(k)] = 1;
            }
        }
    }
    // The averaging radius depends on the number of raw points: none below 24, up to 1 from 24 and
    // up to 2 from 60.
    const int l = n >= 60 ? 2 : (n >= 24 ? 1 : 0);
    auto index = [&](int k) { return At(k, n, closed); };
    std::vector<PointF> out;
    for (int pi = 0; pi < n; ++pi) {
        if (!keep[static_cast<size_t>(pi)]) continue;
        keptIdx.push_back(pi);
        const PointF& c = p[static_cast<size_t>(pi)];
        int r = 0;
        // The radius grows only while the neighbours on both sides are near, within 3 * l in x
        // plus y. A long step next to the point stops it, so distant points do not drag the mean
        // away.
        for (int o = 0; o < l; ++o) {
            const PointF& a = p[static_cast<size_t>(index(pi - (o + 1)))];
            const PointF& b = p[static_cast<size_t>(index(pi + (o + 1)))];
            if (std::abs(a.x - c.x) + std::abs(a.y - c.y) > 3.0f * l || std::abs(b.x - c.x) + std::abs(b.y - c.y) > 3.0f * l)
                break;
            r = o + 1;
        }
        if (r > 0) {
            // A zig-zag shows as turns both ways inside the window. A curve or corner that bends
            // one way only resets r to 0 and keeps its exact point.
            bool pos = false, neg = false;
            for (int q = pi - r; q <= pi + r - 1; ++q) {
                const double cr = Cross(p[static_cast<size_t>(index(q - 1))], p[static_cast<size_t>(index(q))],
                                        p[static_cast<size_t>(index(q + 1))]);
                pos = pos || cr > 0;
                neg = neg || cr < 0;
            }
            if (!(pos && neg)) r = 0;
        }
        // The ends of an open line stay in place whatever the window says. For other points the
        // position may move while keptIdx still names the raw point, so the two can differ.
        const bool openEnd = !closed && (pi == 0 || pi == n - 1);
        out.push_back(r > 0 && !openEnd ? TriangularMean(p, pi, r, index) : c);
    }
    return out;
}

float CornerCosine(const std::vector<PointF>& p, int i, bool closed) {
    const int n = static_cast<int>(p.size());
    // Walks from i until a point at least 2.5 away in a straight line is found (6.25 is its
    // square), which spans the single-pixel steps of a staircase. An open end or n / 2 steps stops
    // it earlier, and the last point reached is used.
    auto walk = [&](int step) {
        int k = i;
        for (int steps = 0; steps < n / 2; ++steps) {
            if (!closed && (step < 0 ? k == 0 : k == n - 1)) break;
            k = closed ? Wrap(k + step, n) : k + step;
            const double dx = static_cast<double>(p[static_cast<size_t>(k)].x) - p[static_cast<size_t>(i)].x;
            const double dy = static_cast<double>(p[static_cast<size_t>(k)].y) - p[static_cast<size_t>(i)].y;
            if (dx * dx + dy * dy >= 6.25) break;
        }
        return k;
    };
    const int b = walk(-1), f = walk(+1);
    // 2.0 lies outside the range of a cosine, so callers can tell it from a real turn: straight on
    // gives 1, a right angle 0, a full reversal -1.
    if (b == i || f == i) return 2.0f;
    const PointF& c = p[static_cast<size_t>(i)];
    const double d1x = static_cast<double>(c.x) - p[static_cast<size_t>(b)].x, d1y = static_cast<double>(c.y) - p[static_cast<size_t>(b)].y;
    const double d2x = static_cast<double>(p[static_cast<size_t>(f)].x) - c.x, d2y = static_cast<double>(p[static_cast<size_t>(f)].y) - c.y;
    const double l1 = std::sqrt(d1x * d1x + d1y * d1y), l2 = std::sqrt(d2x * d2x + d2y * d2y);
    if (l1 == 0 || l2 == 0) return 2.0f;
    return static_cast<float>((d1x * d2x + d1y * d2y) / (l1 * l2));
}

int ResampleSpan(const std::vector<PointF>& kept, const std::vector<int32_t>& keptIdx, const std::vector<PointF>& raw,
                 int i, int j, bool closed, std::vector<PointF>& dense, int& rawSpan) {
    const int n = static_cast<int>(raw.size());
    const int a = keptIdx[static_cast<size_t>(i)], b = keptIdx[static_cast<size_t>(j)];
    if (closed) {
        // The added n covers spans across the start of the loop: with n = 50, from 45 to 5 is (5 -
        // 45 + 50) % 50 = 10 steps.
        rawSpan = ((b - a + n) % n);
        if (rawSpan == 0) rawSpan = n;
    } else {
        rawSpan = b - a;
    }
    // The two ends use the kept positions, which simplification may have moved, and the points
    // between are raw. Neighbouring spans therefore share exactly the same end point.
    std::vector<PointF> walk{kept[static_cast<size_t>(i)]};
    for (int s = 1; s <= rawSpan - 1; ++s) walk.push_back(raw[static_cast<size_t>(closed ? Wrap(a + s, n) : a + s)]);
    walk.push_back(kept[static_cast<size_t>(j)]);
    dense.assign(1, walk[0]);
    for (size_t t = 0; t + 1 < walk.size(); ++t) {
        const PointF& p0 = walk[t];
        const PointF& p1 = walk[t + 1];
        // A step of length 5 becomes 3 pieces of about 1.67. The minimum of 1 keeps a zero-length
        // step as one piece, so its point is still added.
        const int pieces = std::max(1, static_cast<int>(std::ceil(Dist(p0, p1) / 2.0)));
        for (int u = 1; u < pieces; ++u) {
            const double f = static_cast<double>(u) / pieces;
            dense.push_back(PointF{static_cast<float>(p0.x + (static_cast<double>(p1.x) - p0.x) * f),
                                   static_cast<float>(p0.y + (static_cast<double>(p1.y) - p0.y) * f)});
        }
        dense.push_back(p1);
    }
    const int m = static_cast<int>(dense.size()) - 1;
    // As in SimplifyPolyline the radius follows the point count, here that of the dense line. The
    // loop below leaves out 0 and m, so both ends stay fixed.
    const int r = m >= 60 ? 2 : (m >= 24 ? 1 : 0);
    if (r >= 1) {
        const std::vector<PointF> copy = dense;
        auto index = [&](int k) { return std::clamp(k, 0, m); };
        for (int q = 1; q <= m - 1; ++q) {
            bool pos = false, neg = false;
            for (int t = q - r; t <= q + r - 1; ++t) {
                const double cr = Cross(copy[static_cast<size_t>(index(t - 1))], copy[static_cast<size_t>(index(t))],
                                        copy[static_cast<size_t>(index(t + 1))]);
                // Points inserted on a straight step are in line except for float rounding; the
                // small margin keeps that rounding from counting as a turn.
                pos = pos || cr > 0.0001;
                neg = neg || cr < -0.0001;
            }
            if (pos && neg) dense[static_cast<size_t>(q)] = TriangularMean(copy, q, r, index);
        }
    }
    return m;
}

float PolylineLength(const std::vector<PointF>& p) {
    double total = 0;
    for (size_t i = 1; i < p.size(); ++i) total += Dist(p[i - 1], p[i]);
    return static_cast<float>(total);
}

void CumulativeLengths(const std::vector<PointF>& p, int first, int last, std::vector<double>& u, double& total) {
    const size_t count = static_cast<size_t>(last - first + 1);
    // The buffer only grows, so it can be reused between calls. Entries past last - first are left
    // over from earlier use and must not be read, and last must not be less than first.
    if (u.size() < count) u.resize(count);
    u[0] = 0;
    for (size_t k = 1; k < count; ++k)
        u[k] = u[k - 1] + Dist(p[static_cast<size_t>(first) + k - 1], p[static_cast<size_t>(first) + k]);
    total = u[count - 1];
    // If all points coincide the length is 0 and the parameters stay 0, with no division.
    if (total > 0)
        for (size_t k = 1; k < count; ++k) u[k] /= total;
}

// Adds one sample to the sums of the normal equations. The squares xx and yy do not affect the
// fitted direction; they serve only the residual.
void AddMomentSample(TangentMoments& m, double s, double x, double y) {
    m.n += 1;
    m.s += s;
    m.s2 += s * s;
    m.s3 += s * s * s;
    m.s4 += s * s * s * s;
    m.x += x;
    m.sx += s * x;
    m.s2x += s * s * x;
    m.y += y;
    m.sy += s * y;
    m.s2y += s * s * y;
    m.xx += x * x;
    m.yy += y * y;
}

void SampleTangentRun(TangentMoments& m, const std::vector<PointF>& p, int start, int step, int maxSteps, int sign,
                      float maxLength, const PointF& origin) {
    const int n = static_cast<int>(p.size());
    if (n < 2) return;
    // At most n - 1 steps are taken, so the walk does not return to its start. Indices wrap even
    // for an open line, so there maxSteps has to stop the walk before the end.
    const int steps = std::min(maxSteps, n - 1);
    double walked = 0, next = 1;
    int idx = Wrap(start, n);
    for (int st = 0; st < steps; ++st) {
        if (next > maxLength) return;
        const int nxt = Wrap(idx + step, n);
        const PointF& a = p[static_cast<size_t>(idx)];
        const PointF& b = p[static_cast<size_t>(nxt)];
        const double seg = Dist(a, b);
        // A zero-length segment has no sample to give and would cause a division by 0.
        if (seg > 0) {
            // One segment can hold several samples or none. With lengths 0.5 and 1.25 the first
            // gives none, and the second gives the sample at distance 1 with f = (1 - 0.5) / 1.25
            // = 0.4. The small margin accepts a sample that rounding puts just past the segment's
            // end.
            while (walked + seg + 0.000001 >= next) {
                if (next > maxLength) return;
                const double f = (next - walked) / seg;
                const double x = a.x + (static_cast<double>(b.x) - a.x) * f, y = a.y + (static_cast<double>(b.y) - a.y) * f;
                AddMomentSample(m, sign * next, x - origin.x, y - origin.y);
                next += 1;
            }
            walked += seg;
        }
        idx = nxt;
    }
}

// Fits x(s) and y(s) separately and returns their slopes at s = 0, scaled to unit length. The
// quadratic term absorbs the bend of the line, so it does not tilt the tangent. Whenever no
// direction can be found the answer is (1, 0).
PointF SolveTangentFit(const TangentMoments& m, float& residual) {
    residual = 0;
    if (m.n < 2) return PointF{1, 0};
    double bx, by;
    if (m.n >= 3) {
        const double a11 = m.n, a12 = m.s, a13 = m.s2, a22 = m.s2, a23 = m.s3, a33 = m.s4;
        auto det3 = [](double a, double b, double c, double d, double e, double f, double g, double h, double i) {
            return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
        };
        const double det = det3(a11, a12, a13, a12, a22, a23, a13, a23, a33);
        if (std::abs(det) < 1e-9) return PointF{1, 0};
        // Cramer's rule: each coefficient replaces one column of the shared matrix by the
        // right-hand side. The matrix depends only on s, so one determinant serves both axes.
        auto solve = [&](double r0, double r1, double r2, double& a, double& b, double& c) {
            a = det3(r0, a12, a13, r1, a22, a23, r2, a23, a33) / det;
            b = det3(a11, r0, a13, a12, r1, a23, a13, r2, a33) / det;
            c = det3(a11, a12, r0, a12, a22, r1, a13, a23, r2) / det;
        };
        double ax, cx, ay, cy;
        solve(m.x, m.sx, m.s2x, ax, bx, cx);
        solve(m.y, m.sy, m.s2y, ay, by, cy);
        // The squared error is expanded into the stored sums, so the samples themselves are not
        // needed. Rounding can make it slightly negative, hence the limit at 0 before the root.
        auto sse = [&](double a, double b, double c, double sv, double ssv, double s2v, double vv) {
            return vv - 2 * (a * sv + b * ssv + c * s2v) +
                   (a * a * m.n + 2 * a * b * m.s + (b * b + 2 * a * c) * m.s2 + 2 * b * c * m.s3 + c * c * m.s4);
        };
        const double total = sse(ax, bx, cx, m.x, m.sx, m.s2x, m.xx) + sse(ay, by, cy, m.y, m.sy, m.s2y, m.yy);
        residual = static_cast<float>(std::sqrt(std::max(0.0, total) / m.n));
    } else {
        // Two samples fix only a straight line, which passes through both, so the residual stays
        // 0.
        const double den = m.n * m.s2 - m.s * m.s;
        if (std::abs(den) < 1e-9) return PointF{1, 0};
        bx = (m.n * m.sx - m.s * m.x) / den;
        by = (m.n * m.sy - m.s * m.y) / den;
    }
    const double len = std::sqrt(bx * bx + by * by);
    if (len < 1e-9) return PointF{1, 0};
    return PointF{static_cast<float>(bx / len), static_cast<float>(by / len)};
}

PointF EstimateTangent(const std::vector<PointF>& p, int start, int step, int maxSteps, float maxLength) {
    if (p.empty()) return PointF{1, 0};
    TangentMoments m;
    // The start point itself is the sample at s = 0. The run adds samples from distance 1 on, so a
    // line shorter than that leaves a single sample and gives (1, 0).
    AddMomentSample(m, 0, 0, 0);
    const PointF origin = p[static_cast<size_t>(Wrap(start, static_cast<int>(p.size())))];
    SampleTangentRun(m, p, start, step, maxSteps, 1, maxLength, origin);
    float residual;
    return SolveTangentFit(m, residual);
}

PointF CentralTangent(const std::vector<PointF>& p, int index, int back, int forward, float maxLength) {
    if (p.empty()) return PointF{1, 0};
    TangentMoments m;
    AddMomentSample(m, 0, 0, 0);
    const PointF origin = p[static_cast<size_t>(Wrap(index, static_cast<int>(p.size())))];
    SampleTangentRun(m, p, index, 1, forward, 1, maxLength, origin);
    // The backward run records negative distances, so both sides join in one curve through the
    // point and the tangent points towards rising indices.
    SampleTangentRun(m, p, index, -1, back, -1, maxLength, origin);
    float residual;
    return SolveTangentFit(m, residual);
}

} // namespace tq
