#include "effects/classic/polygon_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tq::classic;

namespace {

Polyline Square(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

void ExpectPoints(const Polyline& got, const Polyline& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_FLOAT_EQ(got[i].X, want[i].X) << i;
        EXPECT_FLOAT_EQ(got[i].Y, want[i].Y) << i;
    }
}

// The rows a fill covers: per row the covered columns as a bit string.
std::vector<std::string> Filled(const Polyline& pts, int w, int h) {
    std::vector<std::string> rows(size_t(h), std::string(size_t(w), '.'));
    ScanlineFill(pts, w, h, [&](int32_t y, int32_t x0, int32_t x1) {
        for (int32_t x = x0; x <= x1; ++x) rows[size_t(y)][size_t(x)] = '#';
    });
    return rows;
}

} // namespace

TEST(PolygonTools, ComponentsAreFourConnectedAndNumberedByTheirFirstPixel) {
    // Two pixels of label 1 touching only at a corner are two components.
    const std::vector<int32_t> labels = {1, 0, 0,
                                         0, 1, 0,
                                         0, 0, 0};
    const ComponentMap c(labels, 3, 3);
    ASSERT_EQ(c.Count(), 3);
    EXPECT_EQ(c.Label, (std::vector<int32_t>{1, 0, 1}));
    EXPECT_EQ(c.First, (std::vector<int32_t>{0, 1, 4}));
    EXPECT_EQ(c.Size, (std::vector<int32_t>{1, 7, 1}));
    EXPECT_TRUE(c.InComponent(1, 1, 2));
    EXPECT_FALSE(c.InComponent(0, 0, 2));
    EXPECT_FALSE(c.InComponent(-1, 0, 0));
    EXPECT_FALSE(c.InComponent(3, 0, 1));
}

TEST(PolygonTools, ASinglePixelKeepsItsSquareAtTolerance05AndVanishesAt075) {
    const std::vector<int32_t> labels = {0, 0, 0,
                                         0, 1, 0,
                                         0, 0, 0};
    const ComponentMap c(labels, 3, 3);
    const int32_t k = c.Map[4];
    // The corners lie sqrt(2)/2 from the diagonal through the first and the opposite
    // corner.
    ExpectPoints(c.Trace(k, 0.5f), Square(1, 1, 2, 2));
    EXPECT_TRUE(c.Trace(k, 0.75f).empty());
}

TEST(PolygonTools, AComponentOnTheBorderIsTracedAlongTheBorderClockwise) {
    // An L of three pixels in the top-left corner: the walk turns right at the outer
    // corners and left at the inner one.
    const std::vector<int32_t> labels = {1, 1, 0,
                                         1, 0, 0};
    const ComponentMap c(labels, 3, 2);
    ASSERT_EQ(c.Map[0], 0);
    ExpectPoints(c.Trace(0, 0.1f), {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}});
    // At 0.5 the inner corner (1, 1) and (1, 2) lie 0.447 from their chords: gone.
    ExpectPoints(c.Trace(0, 0.5f), {{0, 0}, {2, 0}, {2, 1}, {0, 2}});
    // The whole picture as one component: its four corners.
    const ComponentMap all(std::vector<int32_t>(12, 5), 4, 3);
    ExpectPoints(all.Trace(0, 0.5f), Square(0, 0, 4, 3));
}

TEST(PolygonTools, SimplifyKeepsOnlyPointsStrictlyFartherThanTheTolerance) {
    // A zigzag: the middle point lies exactly 1 from the chord.
    const Polyline pts = {{0, 0}, {1, 1}, {2, 0}, {3, 0}, {4, 0}};
    std::vector<uint8_t> keep(pts.size(), 0);
    SimplifyPath(pts, 0, 4, keep, 1.0f);
    EXPECT_EQ(keep, (std::vector<uint8_t>{0, 0, 0, 0, 0}));
    SimplifyPath(pts, 0, 4, keep, 0.5f);
    EXPECT_EQ(keep, (std::vector<uint8_t>{0, 1, 1, 0, 0}));
    // A range whose ends meet measures plain distances.
    const Polyline loop = {{0, 0}, {3, 4}, {0, 0}};
    std::vector<uint8_t> k2(3, 0);
    SimplifyPath(loop, 0, 2, k2, 4.9f);
    EXPECT_EQ(k2[1], 1);
}

TEST(PolygonTools, CornerCuttingAndArea) {
    const Polyline sq = Square(0, 0, 4, 4);
    ExpectPoints(CutCorners(sq, 0), sq);
    const Polyline once = CutCorners(sq, 1);
    ExpectPoints(once, {{1, 0}, {3, 0}, {4, 1}, {4, 3}, {3, 4}, {1, 4}, {0, 3}, {0, 1}});
    EXPECT_FLOAT_EQ(PolyArea(once), 14.0f);
    EXPECT_EQ(CutCorners(sq, 3).size(), 32u);
    EXPECT_FLOAT_EQ(PolyArea({{0, 0}, {10, 0}, {0, 10}}), 50.0f);
    EXPECT_FLOAT_EQ(PolyArea({{0, 0}, {0, 10}, {10, 0}}), 50.0f);
    EXPECT_EQ(PolyArea({}), 0.0f);
}

TEST(PolygonTools, BothSidesOfAClipShareThePolygonsArea) {
    const Polyline sq = Square(0, 0, 4, 4);
    struct Line {
        float px, py, angleDeg;
    };
    for (const Line& l : {Line{1, 0, 90}, Line{0, 0, 45}, Line{2.3f, 1.7f, 17}, Line{3.9f, 0.2f, 133},
                          Line{-1, -1, 60}}) {
        const float a = l.angleDeg * 3.14159265f / 180;
        const float s = std::sin(a), c = std::cos(a);
        const float one = PolyArea(ClipHalfPlane(sq, 1, l.px, l.py, s, c));
        const float zero = PolyArea(ClipHalfPlane(sq, 0, l.px, l.py, s, c));
        EXPECT_NEAR(one + zero, 16.0f, 1e-4f) << l.angleDeg;
    }
    // The vertical line x = 1 (direction (0, 1)): side 1 right of it.
    EXPECT_FLOAT_EQ(PolyArea(ClipHalfPlane(sq, 1, 1, 0, 1, 0)), 12.0f);
    EXPECT_FLOAT_EQ(PolyArea(ClipHalfPlane(sq, 0, 1, 0, 1, 0)), 4.0f);
    // All on one side: whole there, nothing on the other.
    ExpectPoints(ClipHalfPlane(sq, 1, -1, 0, 1, 0), sq);
    EXPECT_TRUE(ClipHalfPlane(sq, 0, -1, 0, 1, 0).empty());
}

TEST(PolygonTools, APointOnTheLineGoesToSideZero) {
    // A triangle touching x = 1 at one corner: side 1 gets the whole area, side 0
    // only that corner.
    const Polyline tri = {{1, 0}, {3, 0}, {3, 2}};
    EXPECT_FLOAT_EQ(PolyArea(ClipHalfPlane(tri, 1, 1, 0, 1, 0)), 2.0f);
    const Polyline zero = ClipHalfPlane(tri, 0, 1, 0, 1, 0);
    ASSERT_FALSE(zero.empty());
    for (const PointF& p : zero) EXPECT_TRUE(p.X == 1 && p.Y == 0);
    // Points all on the line belong to side 0.
    const Polyline flat = {{1, 0}, {1, 1}, {1, 2}};
    EXPECT_TRUE(ClipHalfPlane(flat, 1, 1, 0, 1, 0).empty());
    EXPECT_EQ(ClipHalfPlane(flat, 0, 1, 0, 1, 0).size(), 3u);
}

TEST(PolygonTools, TheFillCoversPixelsWhoseCentreLiesInside) {
    // Columns whose centre lies in [0.5, 3.5): 0, 1 and 2.
    EXPECT_EQ(Filled(Square(0.5f, 0, 3.5f, 2), 5, 3), (std::vector<std::string>{"###..", "###..", "....."}));
    // Clipped to the picture.
    EXPECT_EQ(Filled(Square(-3, -3, 2, 1.6f), 4, 3), (std::vector<std::string>{"##..", "##..", "...."}));
    // A row whose centre lies on the bottom edge is outside (rows [y0, y1)).
    EXPECT_EQ(Filled(Square(0, 0, 2, 1.5f), 4, 3), (std::vector<std::string>{"##..", "....", "...."}));
    EXPECT_EQ(Filled({}, 4, 3), (std::vector<std::string>{"....", "....", "...."}));
}

TEST(PolygonTools, ARowThroughAVertexCountsItForTheEdgeBelowOnly) {
    // The left vertex (0, 1.5) lies on row 1's centre line: counted once (for the
    // edge down to (1, 3)), the row reaches from column 0 to 4. Counted twice, the
    // row would pair (0, 0) and leave the right edge unpaired: empty.
    const Polyline p = {{1, 0}, {5, 0}, {5, 3}, {1, 3}, {0, 1.5f}};
    const std::vector<std::string> rows = Filled(p, 6, 3);
    EXPECT_EQ(rows[1], "#####.");
    EXPECT_EQ(rows[0], ".####.");
    EXPECT_EQ(rows[2], ".####.");
}
