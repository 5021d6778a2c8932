/*
 * Turns a simplified outline and the denser points behind it into straight and cubic segments. An
 * arc is cut at its corners, each span is resampled, and a recursive fitter tries a line, then a
 * least-squares cubic, then better parameters, and finally splits the span in two. Segments are
 * appended in walking order and store only their end point, so each starts where the one before it
 * ended. Errors and their tolerances are squared distances.
 */
#include "effects/vectorize/vectorize_curve_fit.h"

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

// Working vector in double precision; points are converted from float on the way in and back on
// the way out.
struct V {
    double x = 0, y = 0;
};
V Of(const PointF& p) { return V{p.x, p.y}; }
PointF ToF(const V& v) { return PointF{static_cast<float>(v.x), static_cast<float>(v.y)}; }
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y}; }
V operator*(V a, double k) { return {a.x * k, a.y * k}; }
double Dot(V a, V b) { return a.x * b.x + a.y * b.y; }
double Len(V a) { return std::sqrt(Dot(a, a)); }

V Bezier(const PointF& p0, const PointF& c1, const PointF& c2, const PointF& p3, double u) {
    const double v = 1 - u;
    return Of(p0) * (v * v * v) + Of(c1) * (3 * u * v * v) + Of(c2) * (3 * u * u * v) + Of(p3) * (u * u * u);
}

// A straight segment carries its end point in both handles as well, so the fields are defined even
// though isCurve is false.
void Straight(std::vector<FitSegment>& out, const PointF& p) { out.push_back(FitSegment{false, p, p, p}); }

} // namespace

// Least-squares cubic with fixed ends and fixed end directions, where only the two handle lengths
// al and ar are free. Both tangents point into the span, so t2 runs backwards from the last point.
// u[k] belongs to P[first + k] and needs last - first + 1 entries.
void GenerateBezier(const std::vector<PointF>& P, int first, int last, const std::vector<double>& u, const PointF& t1,
                    const PointF& t2, double maxControl, PointF& c1, PointF& c2) {
    const V p0 = Of(P[static_cast<size_t>(first)]), p3 = Of(P[static_cast<size_t>(last)]);
    double c11 = 0, c12 = 0, c22 = 0, x1 = 0, x2 = 0;
    for (int k = 0; k <= last - first; ++k) {
        const double t = u[static_cast<size_t>(k)], v = 1 - t;
        const double b0 = v * v * v, b1 = 3 * t * v * v, b2 = 3 * t * t * v, b3 = t * t * t;
        const V a1 = Of(t1) * b1, a2 = Of(t2) * b2;
        // What remains of the point once the part fixed by the two ends is taken away; the handles
        // have to explain it.
        const V r = Of(P[static_cast<size_t>(first + k)]) - (p0 * (b0 + b1) + p3 * (b2 + b3));
        c11 += Dot(a1, a1);
        c12 += Dot(a1, a2);
        c22 += Dot(a2, a2);
        x1 += Dot(a1, r);
        x2 += Dot(a2, r);
    }
    const double det = c11 * c22 - c12 * c12;
    double al = 0, ar = 0;
    if (det != 0) {
        al = (c22 * x1 - c12 * x2) / det;
        ar = (c11 * x2 - c12 * x1) / det;
    }
    const double d = Len(p3 - p0);
    // Handles that are negative, almost zero or longer than maxControl would fold or loop the
    // curve, so both fall back to a third of the chord, 3 for a chord of 9. A zero determinant
    // leaves the lengths at 0 and ends up here too.
    if (al < 0.000001 * d || ar < 0.000001 * d || al > maxControl || ar > maxControl) al = ar = d / 3;
    c1 = ToF(p0 + Of(t1) * al);
    c2 = ToF(p3 + Of(t2) * ar);
}

// Returns a squared error that ignores lone outliers, and sets splitIndex to the point where it is
// largest. The midpoint stands when there is no inner point.
double ComputeMaxError(const std::vector<PointF>& P, int first, int last, const PointF& p0, const PointF& c1,
                       const PointF& c2, const PointF& p3, const std::vector<double>& u, int& splitIndex) {
    splitIndex = (first + last) / 2;
    const int n = last - first + 1;
    std::vector<double> e(static_cast<size_t>(n), 0.0);
    for (int k = first + 1; k < last; ++k) {
        const V q = Bezier(p0, c1, c2, p3, u[static_cast<size_t>(k - first)]) - Of(P[static_cast<size_t>(k)]);
        e[static_cast<size_t>(k - first)] = Dot(q, q);
    }
    double best = 0;
    for (int i = 1; i <= n - 2; ++i) {
        const int im2 = std::max(0, i - 2), ip2 = std::min(n - 1, i + 2);
        const double before = std::max(e[static_cast<size_t>(im2)], e[static_cast<size_t>(i - 1)]);
        const double after = std::max(e[static_cast<size_t>(i + 1)], e[static_cast<size_t>(ip2)]);
        // A point counts only as far as neighbours on both sides are off too. Errors 0, 0, 9, 0, 0
        // give 0, while 0, 4, 9, 4, 0 give 4 at the middle point. The ends have error 0, so the
        // first and last inner points score 0.
        const double robust = std::min({e[static_cast<size_t>(i)], before, after});
        if (robust >= best) {
            best = robust;
            splitIndex = first + i;
        }
    }
    return best;
}

// One Newton step toward the parameter where the curve lies nearest to the point, that is, where
// the offset is perpendicular to the curve's direction. The result may leave 0..1, so the caller
// has to clamp it.
double NewtonRaphsonStep(const PointF& point, const PointF& p0, const PointF& c1, const PointF& c2, const PointF& p3,
                         double u) {
    const V d0 = (Of(c1) - Of(p0)) * 3, d1 = (Of(c2) - Of(c1)) * 3, d2 = (Of(p3) - Of(c2)) * 3;
    const double v = 1 - u;
    const V q = Bezier(p0, c1, c2, p3, u);
    const V q1 = d0 * (v * v) + d1 * (2 * u * v) + d2 * (u * u);
    const V q2 = (d1 - d0) * (2 * v) + (d2 - d1) * (2 * u);
    const V diff = q - Of(point);
    const double num = Dot(diff, q1), den = Dot(q1, q1) + Dot(diff, q2);
    // A vanishing denominator would throw the parameter far away, so it stays as it is.
    if (std::abs(den) < 1e-12) return u;
    return u - num / den;
}

// Fits P[first..last] and appends the segments to out, without the start point. t1 and t2 both
// point into the span. Each split gives two shorter spans sharing the split point, so the
// recursion ends at single steps or at the depth limit.
void FitCubic(const std::vector<PointF>& P, int first, int last, const PointF& t1, const PointF& t2, int depth,
              float errTol, float lineTol, float window, float cornerCos, std::vector<FitSegment>& out) {
    if (first >= last) return;
    const PointF p0 = P[static_cast<size_t>(first)], p3 = P[static_cast<size_t>(last)];
    if (last - first == 1) {
        Straight(out, p3);
        return;
    }
    // At the depth limit the points are joined by lines, so the outline stays connected.
    if (depth >= 25) {
        for (int k = first + 1; k <= last; ++k) Straight(out, P[static_cast<size_t>(k)]);
        return;
    }
    std::vector<double> u;
    double total = 0;
    CumulativeLengths(P, first, last, u, total);
    int split = 0;
    if (lineTol > 0) {
        const V chord = Of(p3) - Of(p0);
        // Handles at the thirds make the cubic run evenly along the chord, so each point is
        // compared with the chord position at its own share of the length.
        const PointF l1 = ToF(Of(p0) + chord * static_cast<double>(0.33333334f));
        const PointF l2 = ToF(Of(p0) + chord * static_cast<double>(0.6666667f));
        if (ComputeMaxError(P, first, last, p0, l1, l2, p3, u, split) <= lineTol) {
            Straight(out, p3);
            return;
        }
    }
    PointF c1, c2;
    GenerateBezier(P, first, last, u, t1, t2, total, c1, c2);
    double err = ComputeMaxError(P, first, last, p0, c1, c2, p3, u, split);
    if (err <= errTol) {
        out.push_back(FitSegment{true, c1, c2, p3});
        return;
    }
    // Better parameters can rescue a curve that is nearly good enough, up to four times the
    // allowed distance since the errors are squared. Beyond that, splitting comes straight away.
    if (err <= 16.0 * errTol) {
        for (int iter = 0; iter < 4; ++iter) {
            std::vector<double> u2(u.size());
            for (int k = 0; k <= last - first; ++k)
                u2[static_cast<size_t>(k)] = std::clamp(
                    NewtonRaphsonStep(P[static_cast<size_t>(first + k)], p0, c1, c2, p3, u[static_cast<size_t>(k)]), 0.0, 1.0);
            // Refits with the moved parameters. c1, c2, err and split are overwritten each round,
            // so the steps below work with the latest curve.
            GenerateBezier(P, first, last, u2, t1, t2, total, c1, c2);
            err = ComputeMaxError(P, first, last, p0, c1, c2, p3, u2, split);
            if (err <= errTol) {
                out.push_back(FitSegment{true, c1, c2, p3});
                return;
            }
            u = std::move(u2);
        }
    }
    // A chord under 4 units isn't worth splitting, so twice the allowed distance is accepted
    // there.
    if (Len(Of(p3) - Of(p0)) < 4 && err <= 4.0 * errTol) {
        out.push_back(FitSegment{true, c1, c2, p3});
        return;
    }
    // Keeps the split off both ends, so neither half is empty or as long as the whole.
    const int K = std::clamp(split, first + 1, last - 1);
    PointF tA = EstimateTangent(P, K, -1, K - first, window);
    PointF tB = EstimateTangent(P, K, +1, last - K, window);
    // The one-sided tangents point away from each other on a smooth run. If they nearly do, both
    // halves get one shared direction, negated for the left half because its tangent points back
    // into it; otherwise the split stays a corner.
    if (-(static_cast<double>(tA.x) * tB.x + static_cast<double>(tA.y) * tB.y) >= cornerCos) {
        const PointF t = CentralTangent(P, K, K - first, last - K, window);
        tA = PointF{-t.x, -t.y};
        tB = t;
    }
    FitCubic(P, first, K, t1, tA, depth + 1, errTol, lineTol, window, cornerCos, out);
    FitCubic(P, K, last, tB, t2, depth + 1, errTol, lineTol, window, cornerCos, out);
}

// Returns corner positions in ascending order, which the callers use as span limits. Strong
// corners always count, weak ones only with a strong one at most two positions away; weak corners
// don't support each other. The ends of an open arc are left out because they are breaks anyway.
std::vector<int> FindCorners(const std::vector<PointF>& kept, bool closed, float cornerCos, float cornerCosStrong) {
    const int n = static_cast<int>(kept.size());
    const int lo = closed ? 0 : 1, hi = closed ? n - 1 : n - 2;
    std::vector<int> kind(static_cast<size_t>(std::max(n, 0)), 0);  // 2 strong, 1 weak
    for (int i = lo; i <= hi; ++i) {
        const float c = CornerCosine(kept, i, closed);
        kind[static_cast<size_t>(i)] = c < cornerCosStrong ? 2 : (c < cornerCos ? 1 : 0);
    }
    std::vector<int> corners;
    for (int i = lo; i <= hi; ++i) {
        const int k = kind[static_cast<size_t>(i)];
        bool corner = k == 2;
        if (k == 1) {
            for (int off : {-2, -1, 1, 2}) {
                int j = i + off;
                if (closed)
                    j = ((j % n) + n) % n;
                else if (j < lo || j > hi)
                    continue;
                if (kind[static_cast<size_t>(j)] == 2) corner = true;
            }
        }
        if (corner) corners.push_back(i);
    }
    return corners;
}

namespace {

void FitSpan(const std::vector<PointF>& kept, const std::vector<int32_t>& keptIdx, const std::vector<PointF>& raw,
             int a, int b, bool closed, const PointF* t1Given, const PointF* t2Given, const FitTolerances& tol,
             std::vector<FitSegment>& out) {
    std::vector<PointF> dense;
    int span = 0;
    const int m = ResampleSpan(kept, keptIdx, raw, a, b, closed, dense, span);
    // Length of the kept points from a to b.
    double length = 0;
    const int n = static_cast<int>(kept.size());
    for (int k = a; k != b;) {
        const int next = (k + 1) % n;
        const double dx = static_cast<double>(kept[static_cast<size_t>(next)].x) - kept[static_cast<size_t>(k)].x;
        const double dy = static_cast<double>(kept[static_cast<size_t>(next)].y) - kept[static_cast<size_t>(k)].y;
        length += std::sqrt(dx * dx + dy * dy);
        k = next;
        if (k == a) break;
    }
    // Very short spans become one line to kept[b]. Longer ones are fitted to the resampled points,
    // while end tangents that weren't given are estimated on the raw points.
    if (span >= 2 && length >= 8) {
        const PointF t1 = t1Given ? *t1Given : EstimateTangent(raw, keptIdx[static_cast<size_t>(a)], +1, span, tol.window);
        const PointF t2 = t2Given ? *t2Given : EstimateTangent(raw, keptIdx[static_cast<size_t>(b)], -1, span, tol.window);
        FitCubic(dense, 0, m, t1, t2, 0, tol.errTol, tol.lineTol, tol.window, tol.cornerCos, out);
    } else {
        Straight(out, kept[static_cast<size_t>(b)]);
    }
}

} // namespace

FittedArc FitClosedLoop(const std::vector<PointF>& kept, const std::vector<int32_t>& keptIdx,
                        const std::vector<PointF>& raw, const FitTolerances& tol) {
    FittedArc fit;
    const int n = static_cast<int>(kept.size());
    if (n == 0) return fit;
    fit.start = kept[0];
    // Up to three points there is nothing to smooth. A triangle gives two segments, and the edge
    // back to the start isn't added here.
    if (n <= 3) {
        for (int k = 1; k < n; ++k) Straight(fit.segments, kept[static_cast<size_t>(k)]);
        return fit;
    }
    const std::vector<int> corners = FindCorners(kept, true, tol.cornerCos, tol.cornerCosStrong);
    if (!corners.empty()) {
        // Starting at a corner keeps each smooth stretch whole, so the outline may begin at a
        // point other than kept[0].
        fit.start = kept[static_cast<size_t>(corners[0])];
        for (size_t c = 0; c < corners.size(); ++c)
            FitSpan(kept, keptIdx, raw, corners[c], corners[(c + 1) % corners.size()], true, nullptr, nullptr, tol,
                    fit.segments);
        return fit;
    }
    std::vector<PointF> dense;
    int span = 0;
    const int m = ResampleSpan(kept, keptIdx, raw, 0, 0, true, dense, span);
    const int nr = static_cast<int>(raw.size());
    // Without corners the ring is cut at its first point. One tangent, used forwards at the start
    // and negated at the end, keeps that seam smooth; it is measured at raw point 0, so kept[0]
    // has to correspond to that point.
    const PointF t = CentralTangent(raw, 0, nr / 2, nr / 2, tol.window);
    FitCubic(dense, 0, m, t, PointF{-t.x, -t.y}, 0, tol.errTol, tol.lineTol, tol.window, tol.cornerCos, fit.segments);
    return fit;
}

// Both ends stay fixed, so the loops that share the arc still meet there. The given tangents apply
// only to the first and last span; null means the tangent is estimated. Two points give a plain
// line whatever the tangents are.
FittedArc FitOpenArc(const std::vector<PointF>& kept, const std::vector<int32_t>& keptIdx, const std::vector<PointF>& raw,
                     const PointF* tanStart, const PointF* tanEnd, const FitTolerances& tol) {
    FittedArc fit;
    const int n = static_cast<int>(kept.size());
    if (n == 0) return fit;
    fit.start = kept[0];
    if (n < 2) return fit;
    if (n == 2) {
        Straight(fit.segments, kept[1]);
        return fit;
    }
    std::vector<int> breaks{0};
    for (int c : FindCorners(kept, false, tol.cornerCos, tol.cornerCosStrong)) breaks.push_back(c);
    breaks.push_back(n - 1);
    for (size_t k = 0; k + 1 < breaks.size(); ++k)
        FitSpan(kept, keptIdx, raw, breaks[k], breaks[k + 1], false, k == 0 ? tanStart : nullptr,
                k + 2 == breaks.size() ? tanEnd : nullptr, tol, fit.segments);
    return fit;
}

// Adds the arc's segments in the direction a loop walks it, without the point it begins at.
// Reversed, a fit from A through B to C gives segments ending at B and then A, with the handles of
// each swapped.
void AppendArcFit(const FittedArc& fit, bool reversed, std::vector<FitSegment>& out) {
    if (!reversed) {
        out.insert(out.end(), fit.segments.begin(), fit.segments.end());
        return;
    }
    const size_t n = fit.segments.size();
    for (size_t k = n; k-- > 0;) {
        const FitSegment& s = fit.segments[k];
        // Segments hold only their end, so the start comes from the segment before, or from
        // fit.start for the first one.
        const PointF startOfK = k == 0 ? fit.start : fit.segments[k - 1].p;
        out.push_back(FitSegment{s.isCurve, s.c2, s.c1, startOfK});
    }
}

} // namespace tq
