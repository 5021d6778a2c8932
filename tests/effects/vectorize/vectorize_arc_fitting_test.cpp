// Vectorize outline stage: per-arc tolerances, loops by region, smooth joints and the
// fitted arcs.
#include "effects/vectorize/vectorize_arc_fitting.h"
#include "effects/vectorize/vectorize_regions.h"

#include <gtest/gtest.h>

#include <cfloat>

using namespace tq;

namespace {

VectorizeRunState Labelled(int w, int h, const std::vector<uint8_t>& map) {
    VectorizeRunState s;
    s.w = w;
    s.h = h;
    LabelRegions(s, map);
    return s;
}

TEST(VectorizeArcFitting, TolerancesFromScaleAndThickness) {
    // 10 vertices in a region 1.2 thick: eps 1 and tol 0.64 whatever P4 says.
    for (int p4 : {0, 35, 100}) {
        const ArcTolerances t = ArcTolerancesFor(10, 1.2f, VectorizeParametersFor(30, 15, 50, p4, 35));
        EXPECT_FLOAT_EQ(t.eps, 1.0f) << p4;
        EXPECT_FLOAT_EQ(t.tol, 0.64f) << p4;
        EXPECT_FLOAT_EQ(t.window, 6.0f);
    }
    // 600 vertices, P4 100, P5 0: eps = clamp(30, 1, 14 x 3), tol = clamp(1600, 0.64, 81).
    const ArcTolerances big = ArcTolerancesFor(600, FLT_MAX, VectorizeParametersFor(30, 15, 50, 100, 0));
    EXPECT_FLOAT_EQ(big.eps, 30.0f);
    EXPECT_FLOAT_EQ(big.tol, 81.0f);
    EXPECT_FLOAT_EQ(big.window, 20.0f);
    EXPECT_FLOAT_EQ(big.lineTolSq, 900.0f);  // LineFrac 1 at P5 0
    // Defaults, 90 vertices: eps = clamp(4.5, 1, 1.8575) and tol = clamp(36, 0.64, 1.437^2).
    const ArcTolerances mid = ArcTolerancesFor(90, FLT_MAX, VectorizeParametersFor(30, 15, 50, 35, 35));
    EXPECT_NEAR(mid.eps, 1.8575f, 1e-5);
    EXPECT_NEAR(mid.tol, 1.437 * 1.437, 1e-4);
    EXPECT_FLOAT_EQ(mid.window, 15.0f);
}

TEST(VectorizeArcFitting, OneColourIsTheBorderRectangle) {
    const VectorizeRunState s = Labelled(5, 4, std::vector<uint8_t>(20, 0));
    TracedOutlines o = TraceOutlines(s);
    ASSERT_EQ(o.loops.size(), 1u);
    EXPECT_EQ(o.loopStart, (std::vector<int32_t>{0, 1}));
    MeasureArcs(s, o, 0);
    EXPECT_EQ(o.arcState[0].scale, 4);
    // Length over consecutive vertices of the stored ring (the closing edge is not a pair): 14.
    EXPECT_FLOAT_EQ(o.arcState[0].thick, 2.0f * 20 / 14);
    SetSmoothJoints(o, -1.0f);
    EXPECT_FALSE(o.arcState[0].hasTanStart || o.arcState[0].hasTanEnd);
    const VectorizeParameters v = VectorizeParametersFor(30, 15, 50, 35, 35);
    FitArcs(o, v);
    const FittedArc& fit = o.arcState[0].fit;
    EXPECT_EQ(fit.start, (PointF{0, 0}));
    ASSERT_EQ(fit.segments.size(), 4u);
    const PointF corners[4] = {{5, 0}, {5, 4}, {0, 4}, {0, 0}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FALSE(fit.segments[static_cast<size_t>(k)].isCurve);
        EXPECT_EQ(fit.segments[static_cast<size_t>(k)].p, corners[k]);
    }
}

TEST(VectorizeArcFitting, LoopsGroupedByRegion) {
    const VectorizeRunState s = Labelled(3, 3, {0, 0, 0, 0, 1, 0, 0, 0, 0});
    const TracedOutlines o = TraceOutlines(s);
    EXPECT_EQ(o.loopStart, (std::vector<int32_t>{0, 2, 3}));
    EXPECT_EQ(o.loopOrder, (std::vector<int32_t>{0, 2, 1}));
}

TEST(VectorizeArcFitting, SharpJointStaysACorner) {
    // Two pixels side by side: each loop turns a right angle where the shared edge meets
    // the outer arcs.
    for (float cornerCos : {0.966f, -1.0f}) {
        const VectorizeRunState s = Labelled(2, 1, {0, 1});
        TracedOutlines o = TraceOutlines(s);
        MeasureArcs(s, o, 0);
        SetSmoothJoints(o, cornerCos);
        int set = 0;
        for (const ArcFitState& a : o.arcState) set += a.hasTanStart + a.hasTanEnd;
        if (cornerCos > 0) {
            EXPECT_EQ(set, 0);
        } else {
            EXPECT_GT(set, 0);
        }
    }
}

} // namespace
