#include "vector/region_path.h"

#include "vector_fixtures.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>

using namespace tq;
using namespace tq::test;

TEST(VectorRegionPath, LoopsFillTogetherEvenOdd) {
    // A 20 x 20 square with a 10 x 10 hole, and a curved loop.
    VectorLoop curve;
    curve.Start = {30, 10};
    VectorSegment c;
    c.IsCurve = true;
    c.C1 = {40, 0};
    c.C2 = {50, 20};
    c.P = {30, 20};
    curve.Segments = SharedArray<VectorSegment>({c});
    const VectorRegion r = Region(0xFF000000u, {Rect(0, 0, 20, 20), Rect(5, 5, 10, 10), curve});
    const QPainterPath path = VectorRegionPath(r);
    EXPECT_EQ(path.fillRule(), Qt::OddEvenFill);
    EXPECT_TRUE(path.contains(QPointF(2, 2)));
    EXPECT_FALSE(path.contains(QPointF(10, 10)));  // in the hole
    EXPECT_TRUE(path.contains(QPointF(36, 12)));   // inside the curve, right of its chord
    EXPECT_FALSE(path.contains(QPointF(25, 15)));
    EXPECT_TRUE(VectorRegionPath(VectorRegion{}).isEmpty());
}

TEST(ExtendBounds, FirstPointSetsThenGrows) {
    BoundsAccumulator b;
    EXPECT_FALSE(b.set);
    ExtendBounds(b, {3, -2});
    EXPECT_TRUE(b.set);
    EXPECT_EQ(b.MinX, 3);
    EXPECT_EQ(b.MaxX, 3);
    ExtendBounds(b, {-1, 5});
    ExtendBounds(b, {2, 1});
    EXPECT_EQ(b.MinX, -1);
    EXPECT_EQ(b.MaxX, 3);
    EXPECT_EQ(b.MinY, -2);
    EXPECT_EQ(b.MaxY, 5);
}

TEST(RegionFullyCovered, Cases) {
    const int W = 40, H = 40;
    std::vector<uint8_t> full(W * H, 255);
    // Covered everywhere: hidden, by the rectangle test alone.
    EXPECT_TRUE(RegionFullyCovered(full, W, H, RectRegion(0xFF000000u, 10, 10, 5, 5), 0, 0, 1));
    // A region without loops is hidden.
    EXPECT_TRUE(RegionFullyCovered(full, W, H, VectorRegion{}, 0, 0, 1));
    // Its rectangle (with the margin) reaching outside the mask: never hidden.
    EXPECT_FALSE(RegionFullyCovered(full, W, H, RectRegion(0xFF000000u, 0.5f, 10, 5, 5), 0, 0, 1));
    EXPECT_FALSE(RegionFullyCovered(full, W, H, RectRegion(0xFF000000u, 10, 10, 5, 5), 30, 0, 1));

    // An uncovered pixel inside the rectangle but away from what the region paints:
    // drawn to find out, and hidden.
    std::vector<uint8_t> hole = full;
    hole[8 * W + 8] = 0;  // (8, 8): in the margin of a square from (10,10) to (20,20)
    const VectorRegion square = RectRegion(0xFF000000u, 10, 10, 10, 10);
    EXPECT_TRUE(RegionFullyCovered(hole, W, H, square, 0, 0, 1));
    // Under the fill: not hidden.
    std::vector<uint8_t> under = full;
    under[15 * W + 15] = 200;
    EXPECT_FALSE(RegionFullyCovered(under, W, H, square, 0, 0, 1));
    // Under the stroke only (a 4-pixel stroke reaches 2 pixels out).
    std::vector<uint8_t> edge = full;
    edge[15 * W + 21] = 0;
    EXPECT_FALSE(RegionFullyCovered(edge, W, H, square, 0, 0, 4));
    EXPECT_TRUE(RegionFullyCovered(edge, W, H, square, 0, 0, 0.5f));
    // The offset moves the region over the uncovered pixel.
    EXPECT_FALSE(RegionFullyCovered(hole, W, H, square, -5, -5, 1));
}

// Outlines join in miters up to a miter four widths long (from the inner to the outer
// corner), as vector drawings expect; sharper corners are bevelled. Butt ends.
TEST(VectorStrokePen, MiterLimitFourAndButtEnds) {
    auto tipCovered = [](double angleDeg) {
        // Two 10-wide strokes meeting at (100, 100) with `angleDeg` between them,
        // opening to the left; the miter's tip points right.
        const double half = angleDeg / 2 * M_PI / 180;
        QPainterPath v;
        v.moveTo(100 - 80 * std::cos(half), 100 - 80 * std::sin(half));
        v.lineTo(100, 100);
        v.lineTo(100 - 80 * std::cos(half), 100 + 80 * std::sin(half));
        QImage img(240, 200, QImage::Format_ARGB32_Premultiplied);
        img.fill(0);
        QPainter p(&img);
        p.strokePath(v, VectorStrokePen(0xFF000000u, 10));
        p.end();
        // The outer corner lies 5 / sin(half) beyond the join point; well before it.
        const double reach = 5 / std::sin(half);
        return qAlpha(img.pixel(int(100 + reach - 3), 100)) > 0;
    };
    EXPECT_TRUE(tipCovered(32));   // miter ratio 1 / sin 16 = 3.63
    EXPECT_FALSE(tipCovered(27));  // 1 / sin 13.5 = 4.28: bevelled
    // Butt ends: nothing beyond the end point.
    QPainterPath line;
    line.moveTo(10, 20);
    line.lineTo(50, 20);
    QImage img(80, 40, QImage::Format_ARGB32_Premultiplied);
    img.fill(0);
    QPainter p(&img);
    p.strokePath(line, VectorStrokePen(0xFF000000u, 10));
    p.end();
    EXPECT_GT(qAlpha(img.pixel(48, 20)), 0);
    EXPECT_EQ(qAlpha(img.pixel(52, 20)), 0);
    EXPECT_EQ(qAlpha(img.pixel(8, 20)), 0);
}
