/*
 * Checks the steps that turn a brush mask into a rotated brush: the hull around the covered
 * pixels, the angle of the smallest rectangle around a polygon, the bounds at an angle, and the
 * resampled mask. Masks are bytes in row order, pixel (x, y) at y * w + x. Hull points are pixel
 * corners, not centres, so a pixel at x reaches from x to x + 1. Some tests feed one step into the
 * next: a hull goes into RotateBrushMask, and a found angle goes into RotatedBounds to be
 * measured.
 */
#include "effects/oldpaint/brush_shapes.h"

#include <gtest/gtest.h>

#include <vector>

namespace tq {
namespace {

std::vector<uint8_t> Mask(int w, int h) { return std::vector<uint8_t>(size_t(w) * h, 0); }

// The order of the points is part of the check: they start at the smallest x, with the smaller y
// first on a tie, and run clockwise with y pointing down. The values 8 and 7 sit on either side of
// the coverage threshold.
TEST(OldBrushHull, OnePixelGivesItsFourCornersFromTheSmallestX) {
    std::vector<uint8_t> mask = Mask(8, 9);
    mask[5 * 8 + 3] = 8;
    mask[2 * 8 + 6] = 7;  // not above 7: not covered
    const std::vector<QPointF> hull = OldBrushHull(mask.data(), 8, 9);
    EXPECT_EQ(hull, (std::vector<QPointF>{{3, 5}, {4, 5}, {4, 6}, {3, 6}}));
}

// The right side is at 2 + len, one past the last covered column. Corners shared by neighbouring
// pixels lie on the straight sides and must be dropped, so there are four points at any length.
TEST(OldBrushHull, OneRowIsAOnePixelHighRectangle) {
    for (int len = 1; len <= 5; ++len) {
        std::vector<uint8_t> mask = Mask(10, 4);
        for (int x = 2; x < 2 + len; ++x) mask[1 * 10 + x] = 255;
        const std::vector<QPointF> hull = OldBrushHull(mask.data(), 10, 4);
        EXPECT_EQ(hull, (std::vector<QPointF>{{2, 1}, {2.0 + len, 1}, {2.0 + len, 2}, {2, 2}})) << len;
    }
}

TEST(OldBrushHull, EmptyMaskGivesNoHull) {
    std::vector<uint8_t> mask = Mask(5, 5);
    mask[7] = 7;
    EXPECT_TRUE(OldBrushHull(mask.data(), 5, 5).empty());
}

TEST(OldBrushHull, RunsOfSeveralRowsKeepOnlyTheOuterCorners) {
    // Rows 0..2 run over columns 1..3, 0..4, 1..3: an octagon. The corners inside it
    // and the collinear ones ((1, 1), (4, 1), (1, 2), (4, 2)) go; worked by hand.
    std::vector<uint8_t> mask = Mask(5, 3);
    for (int x = 1; x <= 3; ++x) mask[x] = mask[2 * 5 + x] = 200;
    for (int x = 0; x <= 4; ++x) mask[5 + x] = 200;
    // Three runs with four corners each make 12 points; without the four named above, eight
    // remain. Of the two at x = 0, (0, 1) comes first.
    EXPECT_EQ(OldBrushHull(mask.data(), 5, 3),
              (std::vector<QPointF>{{0, 1}, {1, 0}, {4, 0}, {5, 1}, {5, 2}, {4, 3}, {1, 3}, {0, 2}}));
}

TEST(MinAreaRectAngle, AxisAlignedRectangles) {
    const std::vector<QPointF> wide{{0, 0}, {10, 0}, {10, 4}, {0, 4}};
    const std::vector<QPointF> tall{{0, 0}, {4, 0}, {4, 10}, {0, 10}};
    EXPECT_EQ(MinAreaRectAngle(wide), 0.0);
    // Angles 0 and a quarter turn both give an area of 40 here, so area alone does not decide. The
    // quarter turn is expected because it lays the side of length 10 along x.
    EXPECT_EQ(MinAreaRectAngle(tall), 1.5707963267948966);
    EXPECT_EQ(MinAreaRectAngle({}), 0.0);
}

TEST(MinAreaRectAngle, TurnsATiltedRectangleFlat) {
    // A 10 x 2 rectangle turned by 30 degrees: the edge angle that flattens it.
    const double a = 30 * 3.14159265358979 / 180, c = std::cos(a), s = std::sin(a);
    std::vector<QPointF> poly;
    for (auto [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {10.0, 2.0}, {0.0, 2.0}})
        poly.emplace_back(x * c - y * s, x * s + y * c);
    const double angle = MinAreaRectAngle(poly);
    double minX, minY, maxX, maxY;
    // Measures the turned shape instead of comparing the angle, as a half turn more would flatten
    // it equally well. Width 10 and height 2 also require the long side to lie along x.
    RotatedBounds(poly, angle, minX, minY, maxX, maxY);
    EXPECT_NEAR(maxX - minX, 10, 1e-6);
    EXPECT_NEAR(maxY - minY, 2, 1e-6);
}

// With no points the minima stay at the largest double and the maxima at its negative, so max is
// below min and a caller must expect a negative size.
TEST(RotatedBounds, EmptyPolygonKeepsTheStartingValues) {
    double minX, minY, maxX, maxY;
    RotatedBounds({}, 0.3, minX, minY, maxX, maxY);
    EXPECT_EQ(minX, 1.7976931348623157e308);
    EXPECT_EQ(minY, 1.7976931348623157e308);
    EXPECT_EQ(maxX, -1.7976931348623157e308);
    EXPECT_EQ(maxY, -1.7976931348623157e308);
    // A quarter turn maps (x, y) to (-y, x): (1, 0) goes to (0, 1) and (0, 2) to (-2, 0).
    RotatedBounds({{1, 0}, {0, 2}}, 1.5707963267948966, minX, minY, maxX, maxY);
    EXPECT_NEAR(minX, -2, 1e-12);
    EXPECT_NEAR(maxX, 0, 1e-12);
    EXPECT_NEAR(minY, 0, 1e-12);
    EXPECT_NEAR(maxY, 1, 1e-12);
}

TEST(RotateBrushMask, AngleZeroWithTheWholeHullGivesTheMaskBack) {
    const int w = 7, h = 5;
    std::vector<uint8_t> mask(w * h);
    // The values run from 10 to 248: all above 7, so the hull spans the whole mask, and all
    // different, so a swapped pixel would show.
    for (int i = 0; i < w * h; ++i) mask[i] = uint8_t(10 + i * 7);
    const OPBrush b = RotateBrushMask(mask.data(), w, h, OldBrushHull(mask.data(), w, h), 0);
    ASSERT_EQ(b.W, w);
    ASSERT_EQ(b.H, h);
    for (int i = 0; i < w * h; ++i) {
        EXPECT_EQ(b.Px[i * 4 + 3], mask[i]) << i;
        EXPECT_EQ(b.Px[i * 4], 0);
        EXPECT_EQ(b.Px[i * 4 + 1], 0);
        EXPECT_EQ(b.Px[i * 4 + 2], 0);
    }
}

TEST(RotateBrushMask, QuarterTurnStandsATallMaskUp) {
    // A 2 x 4 mask with its own value per pixel, turned a quarter: 4 x 2.
    const int w = 2, h = 4;
    std::vector<uint8_t> mask{1, 2, 3, 4, 5, 6, 7, 8};
    // The hull is written out because only the value 8 is above the coverage threshold;
    // OldBrushHull would enclose that single pixel.
    const std::vector<QPointF> hull{{0, 0}, {2, 0}, {2, 4}, {0, 4}};
    const OPBrush b = RotateBrushMask(mask.data(), w, h, hull, -1.5707963267948966);
    ASSERT_EQ(b.W, 4);
    ASSERT_EQ(b.H, 2);
    // Worked by hand: turned by -90 degrees, x' = y runs 0..4 and y' = -x runs -2..0;
    // result row 0 (y' = -1.5) reads source column 1, row 1 source column 0, and
    // result column q reads source row q.
    EXPECT_EQ(b.Px[0 * 4 + 3], 2);
    EXPECT_EQ(b.Px[1 * 4 + 3], 4);
    EXPECT_EQ(b.Px[3 * 4 + 3], 8);
    // The result is 4 wide, so row 1 starts at pixel 4. It holds 1, 3, 5, 7, and row 0 holds 2, 4,
    // 6, 8.
    EXPECT_EQ(b.Px[(4 + 0) * 4 + 3], 1);
    EXPECT_EQ(b.Px[(4 + 3) * 4 + 3], 7);
}

// An empty hull has no extent and the second one is 0.2 by 0. Both sizes must be raised to 1, so
// that the result always has a pixel of four bytes to read.
TEST(RotateBrushMask, NeverSmallerThanOnePixel) {
    const std::vector<uint8_t> mask{200};
    const OPBrush empty = RotateBrushMask(mask.data(), 1, 1, {}, 0.4);
    EXPECT_EQ(empty.W, 1);
    EXPECT_EQ(empty.H, 1);
    EXPECT_EQ(empty.Px.size(), 4u);
    const OPBrush flat = RotateBrushMask(mask.data(), 1, 1, {{0, 0}, {0.2, 0}}, 0);
    EXPECT_EQ(flat.W, 1);
    EXPECT_EQ(flat.H, 1);
}

} // namespace
} // namespace tq
