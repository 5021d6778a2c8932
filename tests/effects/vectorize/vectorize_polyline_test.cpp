// Vectorize polyline routines: smoothing, simplification, corners, dense spans and
// tangents.
#include "effects/vectorize/vectorize_polyline.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tq;

namespace {

using Pts = std::vector<PointF>;

// Open L: (0,0)..(10,0) then (10,1)..(10,10), unit steps; the corner is index 10.
Pts LShape() {
    Pts p;
    for (int x = 0; x <= 10; ++x) p.push_back({static_cast<float>(x), 0});
    // Starts at y = 1 because the first loop already added (10,0); a repeated corner would make a
    // zero-length step and shift the indices the tests rely on.
    for (int y = 1; y <= 10; ++y) p.push_back({10, static_cast<float>(y)});
    return p;
}

TEST(VectorizePolyline, SmoothingNeedsLengthAndStrength) {
    Pts shortLine{{0, 0}, {5, 0}, {10, 1}};  // length below 12
    Pts copy = shortLine;
    SmoothPolyline(copy, false, 5);
    EXPECT_EQ(copy, shortLine);
    // At 30 units this line is long enough, as the next test shows by resampling it to 31 points,
    // so only the zero strength leaves it untouched.
    Pts longLine{{0, 0}, {15, 0}, {30, 0}};
    copy = longLine;
    SmoothPolyline(copy, false, 0);
    EXPECT_EQ(copy, longLine);
}

TEST(VectorizePolyline, SmoothingResamplesAndKeepsOpenEnds) {
    Pts p{{0, 0}, {15, 0}, {30, 0}};
    SmoothPolyline(p, false, 5);  // radius min(5, 30 / 12) = 2
    ASSERT_EQ(p.size(), 31u);
    // The clamped window alone would move the first point to (1 x 2 + 2 x 1) / 9 = 4/9, so exact
    // equality shows that open ends are pinned.
    EXPECT_EQ(p.front(), (PointF{0, 0}));
    EXPECT_EQ(p.back(), (PointF{30, 0}));
    EXPECT_FLOAT_EQ(p[15].x, 15.0f);
    // Point 1 sees indices -1..3 clamped: (0 x 1 + 0 x 2 + 1 x 3 + 2 x 2 + 3 x 1) / 9.
    EXPECT_FLOAT_EQ(p[1].x, 10.0f / 9.0f);
    for (const PointF& q : p) EXPECT_EQ(q.y, 0.0f);
}

TEST(VectorizePolyline, SmallClosedLoopIsKept) {
    const Pts square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::vector<int32_t> idx;
    // Each corner lies only about 0.71 from the diagonal beside it, less than the tolerance of
    // 1.0, so distance alone would not keep all four.
    EXPECT_EQ(SimplifyPolyline(square, true, 1.0f, idx), square);
    EXPECT_EQ(idx, (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST(VectorizePolyline, SharpCornerGainsNeighboursAndStays) {
    const Pts l = LShape();
    std::vector<int32_t> idx;
    const Pts kept = SimplifyPolyline(l, false, 1.0f, idx);
    // The ends and the corner at 10 would describe the L; the extra points sit 3 and 6 steps to
    // either side of the corner and hold its shape for later fitting.
    EXPECT_EQ(idx, (std::vector<int32_t>{0, 4, 7, 10, 13, 16, 20}));
    ASSERT_EQ(kept.size(), idx.size());
    // Points in idx are taken over unchanged here, since a single turn is not a zig-zag and must
    // not be averaged away.
    for (size_t k = 0; k < idx.size(); ++k) EXPECT_EQ(kept[k], l[static_cast<size_t>(idx[k])]);
}

TEST(VectorizePolyline, ZigZagKeptPointsBecomeMeans) {
    Pts p;
    for (int x = 0; x < 30; ++x) p.push_back({static_cast<float>(x), static_cast<float>(x % 2)});
    std::vector<int32_t> idx;
    const Pts kept = SimplifyPolyline(p, false, 0.3f, idx);
    // With the two ends alone the loop below would check nothing.
    ASSERT_GT(kept.size(), 2u);
    EXPECT_EQ(kept.front(), p.front());
    EXPECT_EQ(kept.back(), p.back());
    for (size_t k = 1; k + 1 < kept.size(); ++k) {
        if (idx[k] == 1) {
            // Its window reaches the clamped end: one turn only, no zig-zag.
            EXPECT_EQ(kept[k], p[1]);
            continue;
        }
        // The heights alternate between 0 and 1, so a centred mean gives 0.5 while x stays at the
        // point's own index.
        EXPECT_FLOAT_EQ(kept[k].y, 0.5f) << idx[k];
        EXPECT_FLOAT_EQ(kept[k].x, static_cast<float>(idx[k]));
    }
}

TEST(VectorizePolyline, CornerCosine) {
    const Pts l = LShape();
    // The value is the cosine of the turn between the two arms: 0 for the right angle, 1 where the
    // line runs straight on.
    EXPECT_NEAR(CornerCosine(l, 10, false), 0.0f, 1e-6);
    EXPECT_NEAR(CornerCosine(l, 4, false), 1.0f, 1e-6);
    // An open end has one arm and so no angle; 2 lies above any cosine and can never pass as a
    // sharp corner.
    EXPECT_EQ(CornerCosine(Pts{{0, 0}, {1, 0}, {2, 0}}, 0, false), 2.0f);
    // Within 2.5 everywhere: measured at the last point reached (n div 2 = 1 step).
    EXPECT_NEAR(CornerCosine(Pts{{0, 0}, {1, 0}, {1, 1}}, 1, false), 0.0f, 1e-6);
}

TEST(VectorizePolyline, ResampleSpanCutsLongSteps) {
    const Pts raw{{0, 0}, {5, 0}};
    std::vector<PointF> dense;
    int span = 0;
    const int m = ResampleSpan(raw, {0, 1}, raw, 0, 1, false, dense, span);
    EXPECT_EQ(span, 1);
    // The step of 5 is cut into 3 equal pieces of 5/3, so the result counts pieces, not points.
    ASSERT_EQ(m, 3);
    EXPECT_FLOAT_EQ(dense[1].x, 5.0f / 3.0f);
    EXPECT_EQ(dense.back(), (PointF{5, 0}));
    const Pts ring{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Equal start and end on a closed loop mean a full turn, not an empty span. The unit steps
    // stay uncut, and the start point is repeated at the end: 4 steps, 5 points.
    ResampleSpan(ring, {0, 1, 2, 3}, ring, 2, 2, true, dense, span);
    EXPECT_EQ(span, 4);  // the whole loop
    EXPECT_EQ(dense.size(), 5u);
}

TEST(VectorizePolyline, CumulativeLengths) {
    std::vector<double> u;
    double total = 0;
    CumulativeLengths(Pts{{0, 0}, {3, 4}, {3, 10}}, 0, 2, u, total);
    EXPECT_DOUBLE_EQ(total, 11.0);
    // Lengths are divided by the total, 5 + 6 = 11, so u runs from 0 to 1 whatever the size of the
    // polyline.
    EXPECT_DOUBLE_EQ(u[1], 5.0 / 11.0);
    EXPECT_DOUBLE_EQ(u[2], 1.0);
    EXPECT_FLOAT_EQ(PolylineLength(Pts{{0, 0}, {3, 4}, {3, 10}}), 11.0f);
}

TEST(VectorizePolyline, TangentsPointAlongTheWalk) {
    Pts horizontal, vertical;
    for (int i = 0; i <= 10; ++i) {
        horizontal.push_back({static_cast<float>(i), 0});
        vertical.push_back({0, static_cast<float>(i)});
    }
    const PointF right = EstimateTangent(horizontal, 0, 1, 10, 5);
    EXPECT_NEAR(right.x, 1.0f, 1e-6);
    EXPECT_NEAR(right.y, 0.0f, 1e-6);
    // A fitted line has no sense of direction by itself; the step of -1 decides the sign, so the
    // same points give the opposite tangent from the other end.
    const PointF left = EstimateTangent(horizontal, 10, -1, 10, 5);
    EXPECT_NEAR(left.x, -1.0f, 1e-6);
    const PointF down = EstimateTangent(vertical, 0, 1, 10, 5);
    EXPECT_NEAR(down.y, 1.0f, 1e-6);
    const PointF up = EstimateTangent(vertical, 10, -1, 10, 5);
    EXPECT_NEAR(up.y, -1.0f, 1e-6);
    // A sampled circle: the central tangent at (20, 0) is (0, 1).
    Pts circle;
    for (int k = 0; k < 100; ++k) {
        const double a = 2 * 3.14159265358979323846 * k / 100;
        circle.push_back({static_cast<float>(20 * std::cos(a)), static_cast<float>(20 * std::sin(a))});
    }
    // Index 0 has its earlier neighbours at the end of the array. Samples 99 and 1 share x = 20
    // cos 3.6 degrees, so the chord between them is exactly vertical.
    const PointF t = CentralTangent(circle, 0, 5, 5, 6);
    EXPECT_NEAR(t.x, 0.0f, 1e-3);
    EXPECT_NEAR(t.y, 1.0f, 1e-6);
}

TEST(VectorizePolyline, DegenerateTangentFits) {
    TangentMoments same;
    // All three samples have parameter 0, so there is no spread to divide by and the fit falls
    // back to (1, 0).
    for (double x : {0.0, 1.0, 2.0}) AddMomentSample(same, 0, x, 0);
    float residual = -1;
    EXPECT_EQ(SolveTangentFit(same, residual), (PointF{1, 0}));
    TangentMoments one;
    AddMomentSample(one, 0, 0, 0);
    EXPECT_EQ(SolveTangentFit(one, residual), (PointF{1, 0}));
    TangentMoments two;  // two samples: a straight line, no residual
    AddMomentSample(two, 0, 0, 0);
    AddMomentSample(two, 1, 0, -1);
    const PointF t = SolveTangentFit(two, residual);
    EXPECT_NEAR(t.y, -1.0f, 1e-6);
    EXPECT_EQ(residual, 0.0f);
}

} // namespace
