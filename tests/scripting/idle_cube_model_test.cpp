#include "scripting/idle_cube_model.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace tq {
namespace {

TEST(IdleCubeModel, ColourCycle) {
    IdleCubeModel cube;
    IdleCubePhases p;
    const std::pair<double, QRgb> cases[] = {
        {0.0, 0xFF00CFFFu},
        {1.0 / 3, 0xFF00FF88u},
        {0.5, 0xFF80C644u},  // midway between #00FF88 and #FF8C00
        {2.0 / 3, 0xFFFF8C00u},
        {5.0 / 6, 0xFF80AE80u},  // midway from #FF8C00 back to #00CFFF
    };
    for (const auto& [phase, colour] : cases) {
        p.Color = phase;
        cube.SetPhases(p);
        EXPECT_EQ(cube.CycleColor(), colour) << phase;
    }
}

TEST(IdleCubeModel, LongPauseAdvancesByAtMostATenthOfASecond) {
    IdleCubeModel cube;
    cube.Tick(1000);   // the first frame counts 0.05 s
    cube.Tick(6000);   // five seconds later: 0.1 s
    EXPECT_NEAR(cube.Phases().RotY, 0.15 / 6, 1e-12);
    EXPECT_NEAR(cube.Phases().Color, 0.15 / 4, 1e-12);
    cube.Tick(6050);   // an ordinary frame
    EXPECT_NEAR(cube.Phases().RotX, 0.2 / 15, 1e-12);
    cube.Tick(6030);   // the tick count went back (wrapped): unsigned difference, capped
    EXPECT_NEAR(cube.Phases().PosZ, 0.3 / 20, 1e-12);
    cube.ResetTiming();  // window inactive: the next frame is a first again
    cube.Tick(900000);
    EXPECT_NEAR(cube.Phases().PosX, 0.35 / 10, 1e-12);
    EXPECT_NEAR(cube.Phases().PosY, 0.35 / 16, 1e-12);
}

TEST(IdleCubeModel, PhasesWrapIntoUnitRange) {
    IdleCubeModel cube;
    IdleCubePhases p;
    p.Color = 0.99;
    cube.SetPhases(p);
    cube.Tick(1000);  // + 0.05 / 4
    EXPECT_NEAR(cube.Phases().Color, 0.0025, 1e-12);
}

TEST(IdleCubeModel, DriftStaysWithinTheTextAndAtZeroInASmallOne) {
    IdleCubeModel cube;
    uint32_t now = 1;
    for (int frame = 0; frame < 400; ++frame) {
        cube.Tick(now += 50);
        const QPointF small = cube.Position(150, 100);
        EXPECT_EQ(small, QPointF(0, 0));
        const QPointF wide = cube.Position(660, 120);  // wider than the box, lower than it
        EXPECT_GE(wide.x(), 0);
        EXPECT_LE(wide.x(), 500);
        EXPECT_EQ(wide.y(), 0);
    }
    IdleCubePhases p;
    p.PosX = 0.5;
    p.PosY = 0.25;
    cube.SetPhases(p);
    EXPECT_NEAR(cube.Position(660, 360).x(), 500, 1e-9);  // the far side at half the period
    EXPECT_NEAR(cube.Position(660, 360).y(), 100, 1e-9);  // halfway at a quarter
}

TEST(IdleCubeModel, SizePulse) {
    IdleCubeModel cube;
    IdleCubePhases p;
    EXPECT_DOUBLE_EQ(cube.HalfSize(), 42);
    p.PosZ = 0.5;
    cube.SetPhases(p);
    EXPECT_DOUBLE_EQ(cube.HalfSize(), 32);
}

TEST(IdleCubeModel, EdgesFarFirstDarkerAndStable) {
    IdleCubeModel cube;  // all phases 0: tilt 20 degrees, no turn, half side 42
    const auto edges = cube.Edges(QRectF(0, 0, 160, 160), 1.0);
    const std::pair<int, int> order[12] = {{6, 7}, {4, 6}, {5, 7}, {4, 5}, {2, 6}, {3, 7},
                                           {0, 4}, {1, 5}, {2, 3}, {0, 2}, {1, 3}, {0, 1}};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(edges[size_t(i)].From, order[i].first) << i;
        EXPECT_EQ(edges[size_t(i)].To, order[i].second) << i;
    }
    // The farthest edge: both ends at depth cos 20 + sin 20, on screen 42 left and right
    // of the centre and (cos 20 - sin 20) x 42 below it.
    const IdleCubeEdge& far = edges[0];
    EXPECT_NEAR(far.Depth, 1.2817127, 1e-6);
    EXPECT_NEAR(far.A.x(), 38, 1e-9);
    EXPECT_NEAR(far.B.x(), 122, 1e-9);
    EXPECT_NEAR(far.A.y(), 80 + 42 * 0.5976724775, 1e-6);
    // Colour #00CFFF darkened by 1 - 0.6 (depth + 1.75) / 3.5 = 0.48028.
    EXPECT_EQ(far.Line, 0xFF00637Au);
    EXPECT_EQ(far.Glow, 0x3D00637Au);  // alpha 0.24 x 255 = 61
    const IdleCubeEdge& near = edges[11];
    EXPECT_EQ(near.Line, 0xFF00BEEBu);  // factor 0.91972
    // Half opacity halves both alphas.
    const auto faded = cube.Edges(QRectF(0, 0, 160, 160), 0.5);
    EXPECT_EQ(qAlpha(faded[0].Line), 128);
    EXPECT_EQ(qAlpha(faded[0].Glow), 31);
}

TEST(IdleCubeModel, PaintsTheNearEdgeOnTop) {
    IdleCubeModel cube;
    QImage image(160, 160, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        cube.Paint(painter, QRectF(0, 0, 160, 160), 1.0);
    }
    // The near edge (0,1) runs level through (80, 54.9): its line colour there.
    const QRgb c = image.pixel(80, 55);
    EXPECT_GE(qAlpha(c), 200);  // antialiased: the line covers most of the pixel
    EXPECT_NEAR(qRed(c), 0, 8);
    EXPECT_NEAR(qGreen(c), 190, 24);
    EXPECT_NEAR(qBlue(c), 235, 24);
    EXPECT_EQ(image.pixel(2, 2), 0u);  // outside the cube

    QImage tiny(4, 4, QImage::Format_ARGB32_Premultiplied);
    tiny.fill(Qt::transparent);
    {
        QPainter painter(&tiny);
        cube.Paint(painter, QRectF(0, 0, 1.5, 4), 1.0);
    }
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(tiny.pixel(x, y), 0u);
}

TEST(IdleCubeModel, StartsOnlyWhenReadyIdleAndOpen) {
    EXPECT_TRUE(IdleCubeModel::MayStart(true, false, false));
    EXPECT_FALSE(IdleCubeModel::MayStart(false, false, false));
    EXPECT_FALSE(IdleCubeModel::MayStart(true, true, false));   // closing
    EXPECT_FALSE(IdleCubeModel::MayStart(true, false, true));   // a script or batch runs
}

} // namespace
} // namespace tq
