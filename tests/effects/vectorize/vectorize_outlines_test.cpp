// Vectorize region outlines: assembly from the arcs, loop areas, the safety fallback,
// drawing order and backdrop.
#include "effects/vectorize/vectorize_outlines.h"
#include "effects/vectorize/vectorize_regions.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tq;

namespace {

void SetEntry(VectorizeRunState& s, int k, int r, int g, int b) {
    s.palR[k] = static_cast<uint8_t>(r);
    s.palG[k] = static_cast<uint8_t>(g);
    s.palB[k] = static_cast<uint8_t>(b);
}

// Keeps the state and the traced arcs beside the finished loops, because ApplyAreaSafety and
// OrderRegions are called on them after the assembly.
struct OutlineRun {
    VectorizeRunState s;
    TracedOutlines o;
    std::vector<std::vector<OutlineLoop>> outlines;
};

// Runs the passes in the order they feed each other: labels, arcs, joints, fit, loops. The map
// holds w x h palette indices row by row, and the loops are indexed by region number, which in
// these maps follows the first pixel of each region in reading order.
OutlineRun Outlines(int w, int h, const std::vector<uint8_t>& map) {
    OutlineRun run;
    run.s.w = w;
    run.s.h = h;
    SetEntry(run.s, 0, 10, 20, 30);
    SetEntry(run.s, 1, 200, 100, 50);
    SetEntry(run.s, 2, 0, 0, 255);
    LabelRegions(run.s, map);
    run.o = TraceOutlines(run.s);
    MeasureArcs(run.s, run.o, 0);
    const VectorizeParameters v = VectorizeParametersFor(30, 15, 50, 35, 35);
    SetSmoothJoints(run.o, v.cornerCos);
    FitArcs(run.o, v);
    run.outlines = AssembleRegionOutlines(run.s, run.o);
    return run;
}

TEST(VectorizeOutlines, HoleLoopAndAreas) {
    OutlineRun run = Outlines(3, 3, {0, 0, 0, 0, 1, 0, 0, 0, 0});
    ASSERT_EQ(run.outlines[0].size(), 2u);
    ASSERT_EQ(run.outlines[1].size(), 1u);
    EXPECT_DOUBLE_EQ(OutlineLoopArea(run.outlines[0][0]), 9.0);
    // A hole's area comes out positive as well, so the ring's 8 pixels are the difference 9 - 1
    // and not the sum of its loops.
    EXPECT_DOUBLE_EQ(OutlineLoopArea(run.outlines[0][1]), 1.0);
    EXPECT_DOUBLE_EQ(OutlineLoopArea(run.outlines[1][0]), 1.0);
    EXPECT_TRUE(ApplyAreaSafety(run.s, run.o, run.outlines).empty());
}

TEST(VectorizeOutlines, SharedEdgeLoopsClose) {
    OutlineRun run = Outlines(4, 2, {0, 0, 1, 1, 0, 0, 1, 1});
    for (const auto& loops : run.outlines) {
        ASSERT_EQ(loops.size(), 1u);
        // The end point must equal the start exactly, with no tolerance, although the two regions
        // share the arc between them.
        EXPECT_EQ(loops[0].segments.back().p, loops[0].start);
        EXPECT_DOUBLE_EQ(OutlineLoopArea(loops[0]), 4.0);
    }
}

TEST(VectorizeOutlines, InflatedOutlineFallsBackToPixelCorners) {
    OutlineRun run = Outlines(3, 3, {0, 0, 0, 0, 1, 0, 0, 0, 0});
    OutlineLoop huge;
    huge.start = {0, 0};
    for (PointF p : {PointF{100, 0}, PointF{100, 100}, PointF{0, 100}}) huge.segments.push_back({false, p, p, p});
    run.outlines[1][0] = huge;  // 10000 > 2 x 1 + 1024
    EXPECT_EQ(ApplyAreaSafety(run.s, run.o, run.outlines), (std::vector<int>{1}));
    const OutlineLoop& poly = run.outlines[1][0];
    EXPECT_EQ(poly.start, (PointF{1, 1}));
    // The fallback traces the lone pixel at (1, 1) with three segments and leaves the edge from
    // (1, 2) back to the start implied, unlike a fitted loop, whose last segment ends on the
    // start.
    ASSERT_EQ(poly.segments.size(), 3u);
    EXPECT_EQ(poly.segments[0].p, (PointF{2, 1}));
    EXPECT_EQ(poly.segments[2].p, (PointF{1, 2}));
    EXPECT_DOUBLE_EQ(OutlineLoopArea(poly), 1.0);
}

TEST(VectorizeOutlines, CurveAreaIsSampled) {
    // A quarter-circle-like cubic from (10, 0) to (0, 10) closed through the origin.
    OutlineLoop loop;
    loop.start = {0, 0};
    loop.segments.push_back({false, {10, 0}, {10, 0}, {10, 0}});
    const float k = 5.522847f;  // 10 x 0.5522847
    loop.segments.push_back({true, {10, k}, {k, 10}, {0, 10}});
    const double quarter = 3.14159265358979323846 * 100 / 4;
    // Joining the curve's ends with a straight line would give only the triangle of 50, far
    // outside the 2 % allowed around 78.54.
    EXPECT_NEAR(OutlineLoopArea(loop), quarter, 0.02 * quarter);
}

TEST(VectorizeOutlines, BackdropAndOrder) {
    OutlineRun opaque = Outlines(4, 2, {0, 0, 0, 1, 0, 0, 2, 2});
    const VectorizeDrawing d = OrderRegions(opaque.s, opaque.outlines);
    ASSERT_EQ(d.regions.size(), 3u);
    EXPECT_EQ(d.regions[0].Area, 5);
    EXPECT_EQ(d.regions[0].Color, 0xFF0A141Eu);
    EXPECT_EQ(d.backdrop, 0xFF0A141Eu);
    EXPECT_EQ(d.regions[1].Color, 0xFF0000FFu);  // area 2 before area 1
    EXPECT_EQ(d.regions[2].Color, 0xFFC86432u);
    EXPECT_EQ(d.regions[0].Loops.size(), 1);

    OutlineRun holed = Outlines(4, 2, {0, 0, 0, kNoColour, 0, 0, 2, 2});
    const VectorizeDrawing h = OrderRegions(holed.s, holed.outlines);
    EXPECT_EQ(h.regions.size(), 2u);
    // The pixel without colour is labelled as region 1 but gets no loops and is not drawn. It also
    // clears the backdrop, since a colour there would show through the gap.
    EXPECT_EQ(h.backdrop, 0u);
    EXPECT_TRUE(holed.outlines[1].empty());
}

} // namespace
