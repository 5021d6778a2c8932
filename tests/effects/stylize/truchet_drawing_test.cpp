// Tile drawing: the antialiased clip, the figures' rules, cells and orientations.
#include "effects/stylize/tile_soft_clip.h"
#include "effects/stylize/truchet_drawing.h"
#include "effects/stylize/truchet_kinds.h"
#include "effects/stylize/truchet_tone.h"
#include "gfx/image.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace tq;

namespace {

constexpr uint32_t kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;

QImage Cell(const TruchetTileSet& tile, int side, int orientation = 0) {
    QImage img = MakeSurface(side, side);
    img.fill(kWhite);
    QPainter p(&img);
    DrawTruchetCell(p, QRectF(0, 0, side, side), tile, orientation, kBlack, kWhite);
    return img;
}

int Grey(const QImage& img, int x, int y) { return PixG(ConstRow(img, y)[x]); }

// Pixels in row y darker than mid grey.
int DarkInRow(const QImage& img, int y) {
    int n = 0;
    for (int x = 0; x < img.width(); ++x) n += Grey(img, x, y) < 128;
    return n;
}

TruchetTileSet Tile(TruchetKind kind, int bands, float weight, float curvature, float fill) {
    TruchetTileSet t = MakeTruchetTile("t", kind, bands, weight, curvature, fill);
    t.Jitter = 0;
    return t;
}

} // namespace

TEST(TileSoftClip, HalfPixelClipEdgeGivesPartialCoverage) {
    for (bool quarterTurn : {false, true}) {
        SCOPED_TRACE(quarterTurn);
        QImage img = MakeSurface(16, 16);
        QPainter p(&img);
        if (quarterTurn) {  // the same clip reached through a turned transform
            p.translate(16, 0);
            p.rotate(90);
        }
        const QRectF clip = quarterTurn ? QRectF(2, 16 - 10.5, 12, 10.5 - 2) : QRectF(2, 2, 10.5 - 2, 12);
        DrawWithSoftClip(p, clip, [](QPainter& q) { q.fillRect(QRectF(-50, -50, 200, 200), Qt::black); });
        p.end();
        const int y = 6;
        EXPECT_EQ(PixA(ConstRow(img, y)[1]), 0);
        EXPECT_EQ(PixA(ConstRow(img, y)[5]), 255);
        EXPECT_EQ(PixA(ConstRow(img, y)[9]), 255);
        EXPECT_NEAR(PixA(ConstRow(img, y)[10]), 128, 2);  // half of it inside
        EXPECT_EQ(PixA(ConstRow(img, y)[11]), 0);
    }
    // A slanted clip has soft edges too.
    QImage img = MakeSurface(40, 40);
    QPainter p(&img);
    p.translate(20, 0);
    p.rotate(45);
    DrawWithSoftClip(p, QRectF(0, 0, 20, 20), [](QPainter& q) { q.fillRect(QRectF(-50, -50, 200, 200), Qt::black); });
    p.end();
    int partial = 0;
    for (int x = 0; x < 40; ++x) partial += PixA(ConstRow(img, 10)[x]) > 20 && PixA(ConstRow(img, 10)[x]) < 235;
    EXPECT_GE(partial, 2);
    EXPECT_EQ(PixA(ConstRow(img, 14)[20]), 255);
}

TEST(TruchetDrawing, NeighbouringBackgroundsMeetWithoutASeam) {
    // Two cells side by side, the left one drawn first, with invisible ink: only
    // their backgrounds show. Each covers its own pixels exactly, on whole and on
    // fractional positions; nothing around them is touched.
    const struct {
        double left, side;
        int firstRed, firstBlue, firstFree;  // first pixel column of each part
    } cases[] = {{2, 10, 2, 12, 22}, {2.3, 9.6, 2, 12, 21}};
    constexpr uint32_t kGreen = 0xFF00FF00u, kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        QImage img = MakeSurface(26, 14);
        img.fill(kGreen);
        QPainter p(&img);
        const TruchetTileSet tile = Tile(tkHatch, 1, 0, 0, 0);
        DrawTruchetCell(p, QRectF(c.left, 2, c.side, c.side), tile, 0, 0x00000000u, kRed);
        DrawTruchetCell(p, QRectF(c.left + c.side, 2, c.side, c.side), tile, 0, 0x00000000u, kBlue);
        p.end();
        for (int y = 3; y <= 10; ++y) {
            const uint32_t* row = ConstRow(img, y);
            for (int x = 0; x < img.width(); ++x) {
                const uint32_t expected = x < c.firstRed    ? kGreen
                                          : x < c.firstBlue ? kRed
                                          : x < c.firstFree ? kBlue
                                                            : kGreen;
                ASSERT_EQ(row[x], expected) << x << ", " << y;
            }
        }
        EXPECT_EQ(ConstRow(img, 0)[6], kGreen);
        EXPECT_EQ(ConstRow(img, 13)[6], kGreen);
    }
}

TEST(TruchetDrawing, TrianglesFillHalfTheCellAndInvisibleTilesNothing) {
    EXPECT_NEAR(MeasureTileCoverage(Tile(tkTriangle, 1, 0, 0.5f, 1), 96), 0.5f, 0.02f);
    EXPECT_NEAR(MeasureTileCoverage(Tile(tkPetal, 1, 0, 0.46f, 0), 96), 0.0f, 0.001f);
    // The upper-left triangle, nothing of the lower right.
    const QImage img = Cell(Tile(tkTriangle, 1, 0, 0.5f, 1), 40);
    EXPECT_EQ(Grey(img, 3, 3), 0);
    EXPECT_EQ(Grey(img, 36, 36), 255);
}

TEST(TruchetDrawing, FaintMinimumFillsAndHairlinesAtWeightZero) {
    // Triangles at fill 0 keep alpha 5 of 255, beads at fill 0 alpha 13.
    EXPECT_NEAR(Grey(Cell(Tile(tkTriangle, 1, 0, 0.5f, 0), 40), 5, 5), 250, 1);
    EXPECT_NEAR(Grey(Cell(Tile(tkBeads, 1, 0.2f, 0, 0), 40), 20, 1), 242, 1);
    // Kinds that always stroke draw a hairline at weight 0; petals and triangles do not.
    for (TruchetKind k : {tkDiagonal, tkArc, tkStep, tkSaw, tkChevron, tkHatch, tkWeave, tkSpiral, tkDiamond,
                           tkPinwheel, tkScale, tkFan}) {
        const float c = MeasureTileCoverage(Tile(k, 1, 0, 0.7f, 0), 64);
        EXPECT_GT(c, 0.004f) << int(k);
        EXPECT_LT(c, 0.2f) << int(k);
    }
    EXPECT_LT(MeasureTileCoverage(Tile(tkPetal, 2, 0, 0.5f, 0), 64), 0.001f);
}

TEST(TruchetDrawing, ArcFamilyAndClampedValuesDrawTheSamePixels) {
    const QImage arc = Cell(Tile(tkArc, 1, 0.15f, 0.46f, 0.4f), 48);
    EXPECT_EQ(Cell(Tile(tkMultiArc, 1, 0.15f, 0.46f, 0.4f), 48), arc);
    EXPECT_EQ(Cell(Tile(tkWave, 1, 0.15f, 0.46f, 0.4f), 48), arc);
    EXPECT_EQ(Cell(Tile(tkArc, 0, 0.15f, 0.46f, 0.4f), 48), arc);
    EXPECT_EQ(Cell(Tile(tkArc, -3, 0.15f, 0.46f, 0.4f), 48), arc);
    EXPECT_EQ(Cell(Tile(tkStep, 12, 0.02f, 0, 0), 48), Cell(Tile(tkStep, 8, 0.02f, 0, 0), 48));
    EXPECT_EQ(Cell(Tile(tkArc, 1, 3.0f, 0.46f, 0), 48), Cell(Tile(tkArc, 1, 1.0f, 0.46f, 0), 48));
    EXPECT_NE(Cell(Tile(tkArc, 2, 0.15f, 0.46f, 0.4f), 48), arc);
}

TEST(TruchetDrawing, OrientationsTurnClockwiseAndUseTwoBits) {
    const TruchetTileSet t = Tile(tkTriangle, 1, 0, 0.5f, 1);
    const QImage turned = Cell(t, 40, 1);
    EXPECT_EQ(Grey(turned, 36, 3), 0);    // the filled half moved to the upper right
    EXPECT_EQ(Grey(turned, 3, 36), 255);
    const QImage half = Cell(t, 40, 2);
    EXPECT_EQ(Grey(half, 36, 36), 0);
    EXPECT_EQ(Cell(t, 40, 5), turned);
    EXPECT_EQ(Cell(t, 40, -1), Cell(t, 40, 3));
}

TEST(TruchetDrawing, EmptyRectangleDrawsNothing) {
    QImage img = MakeSurface(10, 10);
    QPainter p(&img);
    DrawTruchetCell(p, QRectF(2, 2, 0, 5), Tile(tkTriangle, 1, 0, 0.5f, 1), 0, kBlack, kWhite);
    DrawTruchetCell(p, QRectF(2, 2, 5, 0), Tile(tkTriangle, 1, 0, 0.5f, 1), 0, kBlack, kWhite);
    EXPECT_FALSE(p.transform().isScaling());
    p.end();
    EXPECT_EQ(img, MakeSurface(10, 10));
}

TEST(TruchetDrawing, EdgeWeightNarrowsLinesWhereTheyCrossTheBorder) {
    TruchetTileSet t = Tile(tkDiagonal, 2, 0.3f, 0, 0);  // lines x + y = 30 and x + y = 90
    const QImage uniform = Cell(t, 60);
    t.EdgeWeight = 0.05f;
    const QImage tapered = Cell(t, 60);
    // 18 pixels wide, about 25 across a row; 3 wide (about 4 across) at the border.
    EXPECT_NEAR(DarkInRow(uniform, 0), 25, 2);
    EXPECT_LE(DarkInRow(tapered, 0), 6);
    EXPECT_GE(DarkInRow(tapered, 0), 3);
    // 7 pixels off the line: inked inside the tile, not at the border.
    EXPECT_LT(Grey(uniform, 40, 0), 128);
    EXPECT_GT(Grey(tapered, 40, 0), 200);
    EXPECT_LT(Grey(tapered, 20, 20), 128);
    // An edge weight within a pixel of the weight draws the one uniform pass.
    t.EdgeWeight = 0.29f;
    EXPECT_EQ(Cell(t, 60), uniform);
}
