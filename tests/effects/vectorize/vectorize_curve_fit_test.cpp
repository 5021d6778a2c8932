// Vectorize curve fitting: segments, robust error, reparameterisation, corners, closed
// rings and reversed arcs.
#include "effects/vectorize/vectorize_curve_fit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tq;

namespace {

using Pts = std::vector<PointF>;

// A segment stores no start point, so the caller passes the end of the one before as p0. u runs
// from 0 at p0 to 1 at s.p.
PointF At(const PointF& p0, const FitSegment& s, double u) {
    const double v = 1 - u;
    return PointF{static_cast<float>(p0.x * v * v * v + s.c1.x * 3 * u * v * v + s.c2.x * 3 * u * u * v + s.p.x * u * u * u),
                  static_cast<float>(p0.y * v * v * v + s.c1.y * 3 * u * v * v + s.c2.y * 3 * u * u * v + s.p.y * u * u * u)};
}

FitTolerances Defaults() {
    FitTolerances t;
    t.window = 6;
    // The limits are cosines, so the sharper turn has the smaller value: about 0.75 at 41.25
    // degrees and 0.40 at 66.25. errTol is a squared distance.
    t.cornerCos = static_cast<float>(std::cos(41.25 * 3.14159265358979323846 / 180));
    t.cornerCosStrong = static_cast<float>(std::cos(66.25 * 3.14159265358979323846 / 180));
    t.errTol = 1.437f * 1.437f;
    t.lineTol = 0;
    return t;
}

TEST(VectorizeCurveFit, TwoPointsAndStraightRuns) {
    std::vector<FitSegment> out;
    // Two points give a straight line whatever the tangents, and its first control point sits on
    // the end point.
    FitCubic(Pts{{0, 0}, {3, 4}}, 0, 1, {1, 0}, {-1, 0}, 0, 1, 0, 6, 0.75f, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FALSE(out[0].isCurve);
    EXPECT_EQ(out[0].p, (PointF{3, 4}));
    EXPECT_EQ(out[0].c1, out[0].p);
    Pts line;
    for (int x = 0; x <= 10; ++x) line.push_back({static_cast<float>(x), 0});
    out.clear();
    FitCubic(line, 0, 10, {1, 0}, {-1, 0}, 0, 1, 0.25f, 6, 0.75f, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FALSE(out[0].isCurve);
    EXPECT_EQ(out[0].p, (PointF{10, 0}));
}

TEST(VectorizeCurveFit, RobustErrorIgnoresASingleSpike) {
    Pts line;
    for (int x = 0; x <= 6; ++x) line.push_back({static_cast<float>(x), 0});
    // With controls at 2 and 4 the cubic is (6u, 0), so point k lies exactly on it at u = k / 6
    // and the error without spikes is 0.
    std::vector<double> u{0, 1 / 6.0, 2 / 6.0, 3 / 6.0, 4 / 6.0, 5 / 6.0, 1};
    int split = -1;
    line[3].y = 2;  // one spike: its neighbours lie on the curve
    EXPECT_NEAR(ComputeMaxError(line, 0, 6, {0, 0}, {2, 0}, {4, 0}, {6, 0}, u, split), 0.0, 1e-9);
    line[4].y = 2;  // two: each still has a side that lies on the curve
    EXPECT_NEAR(ComputeMaxError(line, 0, 6, {0, 0}, {2, 0}, {4, 0}, {6, 0}, u, split), 0.0, 1e-9);
    line[2].y = 2;  // three: the middle one is off on both sides
    // Point 3 now has spikes on both sides, while points 2 and 4 each keep a good neighbour. Only
    // its 2^2 = 4 counts, and the split lands there.
    EXPECT_NEAR(ComputeMaxError(line, 0, 6, {0, 0}, {2, 0}, {4, 0}, {6, 0}, u, split), 4.0, 1e-9);
    EXPECT_EQ(split, 3);
}

// Q(0.4) is 1.2 and the derivative is 3, so the step is (1.5 - 1.2) / 3 = 0.1. When the control
// points coincide the derivative is 0 and u has to come back unchanged.
TEST(VectorizeCurveFit, NewtonStepOnAStraightCubic) {
    // Q(u) = (3u, 0): from u = 0.4 the point (1.5, 0) is reached in one step.
    EXPECT_NEAR(NewtonRaphsonStep({1.5f, 0}, {0, 0}, {1, 0}, {2, 0}, {3, 0}, 0.4), 0.5, 1e-12);
    EXPECT_EQ(NewtonRaphsonStep({1, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, 0.3), 0.3);  // no derivative
}

TEST(VectorizeCurveFit, ControlDistancesFallBackToAThirdOfTheChord) {
    Pts line;
    for (int x = 0; x <= 9; ++x) line.push_back({static_cast<float>(x), 0});
    std::vector<double> u;
    double total = 0;
    CumulativeLengths(line, 0, 9, u, total);
    PointF c1, c2;
    // Takes u and total from CumulativeLengths, which must run first. With outward tangents the
    // fallback puts each control point 9 / 3 = 3 along its tangent: 0 - 3 and 9 + 3.
    GenerateBezier(line, 0, 9, u, {-1, 0}, {1, 0}, total, c1, c2);  // tangents pointing outwards
    EXPECT_EQ(c1, (PointF{-3, 0}));
    EXPECT_EQ(c2, (PointF{12, 0}));
}

TEST(VectorizeCurveFit, SampledCircleWithinTolerance) {
    Pts circle;
    for (int k = 0; k < 100; ++k) {
        const double a = 2 * 3.14159265358979323846 * k / 100;
        circle.push_back({static_cast<float>(50 + 20 * std::cos(a)), static_cast<float>(50 + 20 * std::sin(a))});
    }
    std::vector<int32_t> idx;
    for (int k = 0; k < 100; ++k) idx.push_back(k);
    const FitTolerances tol = Defaults();
    const FittedArc fit = FitClosedLoop(circle, idx, circle, tol);
    ASSERT_FALSE(fit.segments.empty());
    EXPECT_EQ(fit.start, circle[0]);
    EXPECT_EQ(fit.segments.back().p, circle[0]);
    // Without this limit a polygon of 100 short lines would pass the distance check below.
    EXPECT_LE(fit.segments.size(), 8u);
    PointF from = fit.start;
    for (const FitSegment& s : fit.segments) {
        for (int k = 0; k <= 20; ++k) {
            const PointF q = At(from, s, k / 20.0);
            const double r = std::hypot(q.x - 50.0, q.y - 50.0);
            // The square root turns errTol back into a distance, so the curve may stray 1.437 from
            // radius 20.
            EXPECT_NEAR(r, 20.0, std::sqrt(tol.errTol));
        }
        from = s.p;
    }
}

TEST(VectorizeCurveFit, RightAngleBreaksTheArc) {
    Pts l;
    for (int x = 0; x <= 10; ++x) l.push_back({static_cast<float>(x), 0});
    // y starts at 1 so that the corner (10, 0), index 10, is in the list only once.
    for (int y = 1; y <= 10; ++y) l.push_back({10, static_cast<float>(y)});
    std::vector<int32_t> idx;
    for (int k = 0; k < static_cast<int>(l.size()); ++k) idx.push_back(k);
    const std::vector<int> corners = FindCorners(l, false, Defaults().cornerCos, Defaults().cornerCosStrong);
    EXPECT_NE(std::find(corners.begin(), corners.end(), 10), corners.end());
    const FittedArc fit = FitOpenArc(l, idx, l, nullptr, nullptr, Defaults());
    EXPECT_EQ(fit.start, (PointF{0, 0}));
    ASSERT_FALSE(fit.segments.empty());
    EXPECT_EQ(fit.segments.back().p, (PointF{10, 10}));
    bool cornerIsAnEnd = false;
    for (const FitSegment& s : fit.segments) cornerIsAnEnd = cornerIsAnEnd || s.p == PointF{10, 0};
    // A curve that rounds the corner could still start and end correctly, so a segment has to end
    // at (10, 0) itself.
    EXPECT_TRUE(cornerIsAnEnd);
}

TEST(VectorizeCurveFit, ReversedArcEndsAtItsStart) {
    FittedArc fit;
    fit.start = {0, 0};
    fit.segments = {FitSegment{false, {1, 0}, {1, 0}, {1, 0}}, FitSegment{true, {2, 1}, {3, 1}, {4, 0}}};
    std::vector<FitSegment> out;
    // Backwards the path runs from (4, 0) to (0, 0). The segments come in reverse order, the curve
    // swaps its control points, and each new end is the start of the original segment: (1, 0),
    // then fit.start.
    AppendArcFit(fit, true, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(out[0].isCurve);
    EXPECT_EQ(out[0].c1, (PointF{3, 1}));
    EXPECT_EQ(out[0].c2, (PointF{2, 1}));
    EXPECT_EQ(out[0].p, (PointF{1, 0}));
    EXPECT_FALSE(out[1].isCurve);
    EXPECT_EQ(out[1].p, (PointF{0, 0}));
    out.clear();
    AppendArcFit(fit, false, out);
    EXPECT_EQ(out.back().p, (PointF{4, 0}));
}

} // namespace
