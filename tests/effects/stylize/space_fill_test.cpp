// The space-filling effects (500 Mosaic, 502 Circles, 503 Triangles): generator,
// picture analysis, shape tests, the size schedule, the rescue pass and whole runs.
#include "effects/effect_test_pictures.h"
#include "effects/stylize/space_fill_analysis_cache.h"
#include "effects/stylize/space_fill_effects.h"
#include "effects/stylize/space_fill_levels.h"
#include "effects/stylize/stylize_effects.h"
#include "engine/effect_context.h"
#include "engine/effect_sync_run.h"
#include "engine/fake_host.h"
#include "gfx/image.h"
#include "gfx/parallel.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <tuple>

using namespace tq;

namespace {

QImage Picture(int w, int h, const std::function<uint32_t(int, int)>& colour) {
    QImage img = MakeSurface(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) reinterpret_cast<uint32_t*>(img.scanLine(y))[x] = colour(x, y);
    return img;
}

// A context over `img` (kept alive by the caller) with the analysis up to the tiles.
void Analyse(SFDContext& ctx, const QImage& img) {
    ctx.w = img.width();
    ctx.h = img.height();
    ctx.SrcRows.resize(ctx.h);
    for (int y = 0; y < ctx.h; ++y) ctx.SrcRows[y] = img.constScanLine(y);
    ctx.BuildEdgeMap();
    ctx.CollectContourPoints();
    ctx.InitTiles();
}

TEST(SpaceFillGenerator, XorshiftStepsAndSmallRanges) {
    uint32_t s = 1;
    SFDContext::RngStep(s);
    EXPECT_EQ(s, 270369u);  // 1 ^ 1 << 13 = 8193; >> 17 adds nothing; ^ 8193 << 5
    uint32_t a = 1;
    EXPECT_FLOAT_EQ(SFDContext::RngFloat(a), static_cast<float>(270369.0 / 4294967295.0));
    uint32_t b = 12345;
    EXPECT_EQ(SFDContext::RngInt(b, 1), 0);
    EXPECT_EQ(SFDContext::RngInt(b, 0), 0);
    EXPECT_EQ(b, 12345u);
    uint32_t c = 1;
    EXPECT_EQ(SFDContext::RngInt(c, 2), 270369 % 2);
    EXPECT_EQ(c, 270369u);
}

TEST(SpaceFillAnalysis, FlatPictureHasNoEdgesAndIslandsEverywhere) {
    const QImage img = Picture(40, 40, [](int, int) { return 0xFF336699u; });
    SFDContext ctx;
    Analyse(ctx, img);
    for (float e : ctx.EdgeMap) ASSERT_EQ(e, 0.0f);
    EXPECT_EQ(ctx.ContourCount, 0);
    ctx.ComputeUniformIslands(2.8f, 10.5f, 100.0f);  // grid from 3, largest window 10
    // Grid points 3, 6, .., 36 in both directions; each island reaches the nearest border
    // or the largest size.
    std::vector<std::tuple<int, int, float>> expected, got;
    for (int y = 3; y < 37; y += 3)
        for (int x = 3; x < 37; x += 3)
            expected.emplace_back(x, y, static_cast<float>(std::min({10, x, 39 - x, y, 39 - y})));
    for (const auto& u : ctx.UniformCenters) got.emplace_back(u.X, u.Y, u.MaxHalf);
    ASSERT_EQ(ctx.UniformCount, 144);
    for (int i = 1; i < ctx.UniformCount; ++i)
        EXPECT_GE(ctx.UniformCenters[i - 1].MaxHalf, ctx.UniformCenters[i].MaxHalf);
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
    // Summed-area tables: sums of bytes and squares over any rectangle.
    EXPECT_EQ(ctx.SatBox(2, 3, 11, 7).R, 0x33 * 50);
    EXPECT_EQ(ctx.SatBox(0, 0, 39, 39).B2, 0x99 * 0x99 * 1600);
}

// A vertical step: the Sobel magnitude is largest beside the step and normalised to
// 1 there; the border rows and columns are 0; contour points sit on the 3-pixel grid
// next to the step; islands stop short of the step.
TEST(SpaceFillAnalysis, StepEdgeMapContoursAndIslands) {
    const QImage img = Picture(40, 31, [](int x, int) { return x < 20 ? 0xFF000000u : 0xFFFFFFFFu; });
    SFDContext ctx;
    Analyse(ctx, img);
    EXPECT_FLOAT_EQ(ctx.EdgeMap[10 * 40 + 19], 1.0f);
    EXPECT_FLOAT_EQ(ctx.EdgeMap[10 * 40 + 20], 1.0f);
    EXPECT_EQ(ctx.EdgeMap[10 * 40 + 18], 0.0f);
    EXPECT_EQ(ctx.EdgeMap[0 * 40 + 19], 0.0f);
    EXPECT_EQ(ctx.EdgeMap[30 * 40 + 20], 0.0f);
    // x = 1, 4, .., 19 hits column 19; rows 1, 4, .., 28: ten points.
    ASSERT_EQ(ctx.ContourCount, 10);
    for (int i = 0; i < ctx.ContourCount; ++i) EXPECT_EQ(ctx.ContourPts[i].X, 19);
    ctx.ComputeUniformIslands(2.8f, 12.0f, 1000.0f);
    for (const auto& u : ctx.UniformCenters) {
        const int left = u.X - static_cast<int>(u.MaxHalf), right = u.X + static_cast<int>(u.MaxHalf);
        EXPECT_TRUE(right < 19 || left > 20) << u.X << "," << u.Y << " half " << u.MaxHalf;
    }
}

TEST(SpaceFillAnalysis, TilesAtTheBorderAndCompaction) {
    const QImage img = Picture(40, 20, [](int, int) { return 0xFF808080u; });
    SFDContext ctx;
    Analyse(ctx, img);
    ASSERT_EQ(ctx.TilesX, 3);
    ASSERT_EQ(ctx.TilesY, 2);
    EXPECT_EQ(ctx.TileArea, (std::vector<int32_t>{256, 256, 128, 64, 64, 32}));
    EXPECT_EQ(ctx.OpenTilesCount, 6);
    // Cover all in-picture pixels of the bottom-right tile but one: it stays open.
    for (int y = 16; y < 20; ++y)
        for (int x = 32; x < 40; ++x)
            if (!(x == 39 && y == 19)) ctx.CoverPixel(x, y);
    ctx.CompactOpenTiles();
    EXPECT_EQ(ctx.OpenTilesCount, 6);
    ctx.CoverPixel(39, 19);
    ctx.CompactOpenTiles();
    ASSERT_EQ(ctx.OpenTilesCount, 5);
    for (int i = 0; i < 5; ++i) EXPECT_NE(ctx.OpenTiles[i], 5);
    EXPECT_TRUE(ctx.BboxAllTilesEmpty(0, 0, 31, 19));
    EXPECT_FALSE(ctx.BboxAllTilesEmpty(30, 10, 33, 16));
}

TEST(SpaceFillAnalysis, SeedOnFullyCoveredPictureEndsAfterAllTries) {
    const QImage img = Picture(32, 32, [](int, int) { return 0xFF808080u; });
    SFDContext ctx;
    Analyse(ctx, img);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) ctx.CoverPixel(x, y);
    ctx.CompactOpenTiles();
    EXPECT_EQ(ctx.OpenTilesCount, 0);
    // No contour points, no open tiles: two real draws per try.
    uint32_t state = 99, expect = 99;
    for (int i = 0; i < 2 * 6; ++i) SFDContext::RngStep(expect);
    float X = -1, Y = -1;
    ctx.PickSeed(5, state, X, Y, 3.0f, 0.0f);
    EXPECT_EQ(state, expect);
    EXPECT_GE(X, 1.42f * 3 - 1e-4f);
    EXPECT_LE(X, 31 - 1.42f * 3 + 1e-4f);
}

TEST(SpaceFillShapes, InsideTests) {
    // Square of half 10 turned by 45 degrees: corners lie 14.14 from the centre on the axes.
    const float c45 = std::cos(static_cast<float>(M_PI / 4)), s45 = std::sin(static_cast<float>(M_PI / 4));
    EXPECT_TRUE(PointInSquare(13.5f, 0, 0, 0, 10, c45, s45));
    EXPECT_FALSE(PointInSquare(9.9f, 9.9f, 0, 0, 10, c45, s45));
    EXPECT_TRUE(PointInSquare(9.9f, 9.9f, 0, 0, 10, 1, 0));
    EXPECT_TRUE(PointInCircle(3, 4, 0, 0, 5));
    EXPECT_FALSE(PointInCircle(3, 4.01f, 0, 0, 5));
    // Triangle with its first corner at (10, 0) from the centre.
    EXPECT_TRUE(PointInTriangle(9.9f, 0, 0, 0, 10, 1, 0));
    EXPECT_FALSE(PointInTriangle(10.1f, 0, 0, 0, 10, 1, 0));
    EXPECT_TRUE(PointInTriangle(-4.9f, 0, 0, 0, 10, 1, 0));   // the far edge is at x = -5
    EXPECT_FALSE(PointInTriangle(-5.1f, 0, 0, 0, 10, 1, 0));
    EXPECT_TRUE(PointInTriangle(-5, 8.0f, 0, 0, 10, 1, 0));   // near the corner (-5, 8.66)
    EXPECT_FALSE(PointInTriangle(0, 8.0f, 0, 0, 10, 1, 0));
}

// The per-pixel test the evaluation, the free test and the marking use (set up once
// per shape) agrees with the plain inside tests at every pixel centre.
TEST(SpaceFillShapes, PixelTestAgreesWithTheInsideTests) {
    uint32_t state = 99;
    for (int i = 0; i < 300; ++i) {
        const float cx = 20 + 10 * SFDContext::RngFloat(state), cy = 20 + 10 * SFDContext::RngFloat(state);
        const float half = 0.5f + 12 * SFDContext::RngFloat(state);
        const float a = 7 * SFDContext::RngFloat(state), cosR = std::cos(a), sinR = std::sin(a);
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 50; ++x) {
                const float px = x + 0.5f, py = y + 0.5f;
                ASSERT_EQ(ShapeContainsPixel(SFDShapeKind::Square, x, y, cx, cy, half, cosR, sinR),
                          PointInSquare(px, py, cx, cy, half, cosR, sinR));
                ASSERT_EQ(ShapeContainsPixel(SFDShapeKind::Disc, x, y, cx, cy, half, 1, 0),
                          PointInCircle(px, py, cx, cy, half));
                ASSERT_EQ(ShapeContainsPixel(SFDShapeKind::Triangle, x, y, cx, cy, half, cosR, sinR),
                          PointInTriangle(px, py, cx, cy, half, cosR, sinR));
            }
    }
}

TEST(SpaceFillShapes, BoundingBoxes) {
    const QImage img = Picture(64, 64, [](int, int) { return 0xFF808080u; });
    SFDContext ctx;
    Analyse(ctx, img);
    const SFDBox small = ShapeBox(ctx, SFDShapeKind::Disc, 10.5f, 10.5f, 2, 1, 0, true);
    EXPECT_EQ(std::make_tuple(small.x0, small.y0, small.x1, small.y1), std::make_tuple(8, 8, 13, 13));
    const float c45 = std::cos(static_cast<float>(M_PI / 4)), s45 = std::sin(static_cast<float>(M_PI / 4));
    const SFDBox sq = ShapeBox(ctx, SFDShapeKind::Square, 30.5f, 30.5f, 10, c45, s45, true);
    EXPECT_EQ(std::make_tuple(sq.x0, sq.x1), std::make_tuple(30 - 15, 31 + 15));
    const SFDBox clipped = ShapeBox(ctx, SFDShapeKind::Disc, 2.5f, 60.5f, 8, 1, 0, false);
    EXPECT_EQ(std::make_tuple(clipped.x0, clipped.y0, clipped.x1, clipped.y1), std::make_tuple(0, 52, 11, 63));
    const SFDBox tri = ShapeBox(ctx, SFDShapeKind::Triangle, 30, 30, 10, 1, 0, true);
    EXPECT_EQ(std::make_tuple(tri.x0, tri.y0, tri.x1, tri.y1), std::make_tuple(25, 21, 40, 39));
}

TEST(SpaceFillShapes, EvaluationColourScoreAndRejections) {
    // Left half uniform blue-grey; right half noisy.
    const QImage img = Picture(64, 64, [](int x, int y) {
        if (x < 32) return 0xFF405060u;
        return ((x + y) % 2) ? 0xFFFFFFFFu : 0xFF000000u;
    });
    SFDContext ctx;
    Analyse(ctx, img);
    ctx.EdgeMap.assign(ctx.EdgeMap.size(), 0.0f);  // judge colour alone
    SFDCandidate c;
    ASSERT_TRUE(EvaluateShape(ctx, SFDShapeKind::Disc, 15.5f, 20.5f, 7, 1, 0, 0.5f, 100, c));
    EXPECT_EQ(std::make_tuple(c.R8, c.G8, c.B8), std::make_tuple(0x40, 0x50, 0x60));
    EXPECT_FLOAT_EQ(c.Score, 49.0f);  // variance 0: the whole half squared
    EXPECT_FALSE(EvaluateShape(ctx, SFDShapeKind::Disc, 47.5f, 20.5f, 7, 1, 0, 0.5f, 100, c));
    // An edge sample above the limit rejects.
    ctx.EdgeMap[20 * 64 + 15] = 0.6f;
    EXPECT_FALSE(EvaluateShape(ctx, SFDShapeKind::Disc, 15.5f, 20.5f, 4, 1, 0, 0.5f, 100, c));
    EXPECT_TRUE(EvaluateShape(ctx, SFDShapeKind::Disc, 15.5f, 20.5f, 4, 1, 0, 0.7f, 100, c));
    // A covered sample rejects; the free test agrees.
    ctx.CoverPixel(16, 21);
    EXPECT_FALSE(EvaluateShape(ctx, SFDShapeKind::Disc, 15.5f, 20.5f, 4, 1, 0, 0.7f, 100, c));
    EXPECT_FALSE(ShapeIsFree(ctx, SFDShapeKind::Disc, 15.5f, 20.5f, 4, 1, 0));
    EXPECT_TRUE(ShapeIsFree(ctx, SFDShapeKind::Disc, 5.5f, 5.5f, 4, 1, 0));
    // Tolerance below 1 counts as 1 in the score.
    ASSERT_TRUE(EvaluateShape(ctx, SFDShapeKind::Square, 8.5f, 50.5f, 3, 1, 0, 0.7f, 0.25f, c));
    EXPECT_FLOAT_EQ(c.Score, 9.0f);
}

// With half >= 6 the box, not only the shape, must be uniform enough: a disc whose
// box corners reach into a contrasting colour is rejected by the summed-area check.
TEST(SpaceFillShapes, BoxPrecheckRejectsNonUniformBoxes) {
    const QImage img = Picture(64, 64, [](int x, int y) {
        const float dx = x + 0.5f - 32, dy = y + 0.5f - 32;
        return dx * dx + dy * dy <= 10.5f * 10.5f ? 0xFF202020u : 0xFFE0E0E0u;
    });
    SFDContext ctx;
    Analyse(ctx, img);
    ctx.EdgeMap.assign(ctx.EdgeMap.size(), 0.0f);
    SFDCandidate c;
    EXPECT_TRUE(EvaluateShape(ctx, SFDShapeKind::Disc, 32, 32, 10, 1, 0, 0.5f, 100, c));  // no tables yet
    ctx.ComputeUniformIslands(2, 10, 100);
    EXPECT_FALSE(EvaluateShape(ctx, SFDShapeKind::Disc, 32, 32, 10, 1, 0, 0.5f, 100, c));
    EXPECT_TRUE(EvaluateShape(ctx, SFDShapeKind::Disc, 32, 32, 5, 1, 0, 0.5f, 100, c));  // below 6: no check
}

TEST(SpaceFillShapes, MarkingCountsEachPixelOnce) {
    const QImage img = Picture(40, 40, [](int, int) { return 0xFF808080u; });
    SFDContext ctx;
    Analyse(ctx, img);
    MarkShapeCovered(ctx, SFDShapeKind::Disc, 20.5f, 20.5f, 2, 1, 0);  // rows of 1, 3, 5, 3, 1
    EXPECT_EQ(ctx.CoveredCount, 13);
    MarkShapeCovered(ctx, SFDShapeKind::Disc, 21.5f, 20.5f, 2, 1, 0);  // one more at the right of each row
    EXPECT_EQ(ctx.CoveredCount, 18);
    int64_t tiles = 0;
    for (int t : ctx.TileCoveredCount) tiles += t;
    EXPECT_EQ(tiles, 18);
}

// Small shapes hold the pixels whose centres their outline holds, as large ones do:
// only those are painted, so only those may count as covered, and a covered pixel
// outside the outline does not keep the shape out of a narrow gap.
TEST(SpaceFillShapes, SmallShapesHoldOnlyThePixelsTheyPaint) {
    const QImage img = Picture(40, 40, [](int, int) { return 0xFF808080u; });
    const float c45 = std::cos(static_cast<float>(M_PI / 4)), s45 = std::sin(static_cast<float>(M_PI / 4));
    struct Case {
        SFDShapeKind kind;
        float half, cosR, sinR;
        int pixels;
    };
    const Case cases[] = {
        {SFDShapeKind::Disc, 2.0f, 1, 0, 13},        // rows 1, 3, 5, 3, 1
        {SFDShapeKind::Square, 2.0f, 1, 0, 25},      // 5 x 5
        {SFDShapeKind::Square, 1.5f, c45, s45, 13},  // |dx + dy| <= 2 and |dx - dy| <= 2
        {SFDShapeKind::Triangle, 1.9f, 1, 0, 4},     // columns 0 (3 pixels) and +1 (1); -1 lies outside
        {SFDShapeKind::Disc, 0.5f, 1, 0, 1},         // the centre pixel alone
        {SFDShapeKind::Square, 0.5f, c45, s45, 1},
        {SFDShapeKind::Triangle, 0.5f, 0.3f, 0.9539392f, 1},
    };
    for (const Case& c : cases) {
        SFDContext ctx;
        Analyse(ctx, img);
        MarkShapeCovered(ctx, c.kind, 20.5f, 20.5f, c.half, c.cosR, c.sinR);
        EXPECT_EQ(ctx.CoveredCount, c.pixels) << static_cast<int>(c.kind) << " " << c.half;
    }
    // A pixel diagonally two away lies outside a disc of radius 2: the disc still fits
    // and takes the colour of the pixels it holds.
    SFDContext ctx;
    Analyse(ctx, img);
    ctx.CoverPixel(18, 18);
    ++ctx.CoveredCount;
    EXPECT_TRUE(ShapeIsFree(ctx, SFDShapeKind::Disc, 20.5f, 20.5f, 2, 1, 0));
    SFDCandidate cand;
    ASSERT_TRUE(EvaluateShape(ctx, SFDShapeKind::Disc, 20.5f, 20.5f, 2, 1, 0, 100.0f, 1e10f, cand));
    EXPECT_EQ(std::make_tuple(cand.R8, cand.G8, cand.B8), std::make_tuple(0x80, 0x80, 0x80));
    ctx.CoverPixel(19, 20);  // inside
    EXPECT_FALSE(ShapeIsFree(ctx, SFDShapeKind::Disc, 20.5f, 20.5f, 2, 1, 0));
}

TEST(SpaceFillSchedule, LevelsShrinkBySevenPercent) {
    EXPECT_EQ(SpaceFillLevelCount(48.4f, 2.8f), 40);
    EXPECT_EQ(SpaceFillLevelCount(48.4f, 3.45f), 37);
    EXPECT_EQ(SpaceFillLevelCount(31.0f, 3.45f), 31);
    EXPECT_EQ(SpaceFillLevelCount(2.0f, 1.5f), 4);
    EXPECT_EQ(SpaceFillLevelCount(1.5f, 2.0f), 1);
    const SFDSizes full = SpaceFillSizes(20, 20, 80, 35, 25, 1000, 800, false);
    EXPECT_NEAR(full.maxHalf, 32.27f, 0.005f);
    EXPECT_NEAR(full.minHalf, 1.87f, 0.005f);
    EXPECT_EQ(full.trialsBase, 4100);
    EXPECT_NEAR(full.colorTolSq, 2047.56f, 0.01f);
    EXPECT_EQ(full.q, 6);
    EXPECT_EQ(SpaceFillLevelCount(full.maxHalf, full.minHalf), 40);
    const SFDSizes corrected = SpaceFillSizes(20, 100, 0, 35, 35, 300, 200, true);
    EXPECT_FLOAT_EQ(corrected.maxHalf, 2.0f);
    EXPECT_FLOAT_EQ(corrected.minHalf, 1.5f);
    EXPECT_EQ(corrected.q, 8);
    const SFDSizes small = SpaceFillSizes(20, 20, 80, 35, 25, 60, 100, true);
    EXPECT_FLOAT_EQ(small.maxHalf, 27.0f);  // 0.45 x the smaller side
}

// Seeds per level follow the working picture's area up to 8 megapixels, so a small
// picture gets as many per pixel as a large one, not as many in all.
TEST(SpaceFillSchedule, SeedsFollowThePicturesArea) {
    const std::tuple<int, int, float> cases[] = {
        {800, 500, 0.05f},     // 0.4 megapixels
        {1000, 800, 0.1f},
        {100, 80, 0.001f},
        {4000, 2000, 1.0f},    // 8 megapixels: the full counts
        {4000, 3000, 1.0f},    // never more than the full counts
    };
    for (const auto& [w, h, scale] : cases) EXPECT_FLOAT_EQ(SpaceFillTrialScale(w, h), scale) << w << "x" << h;
}

TEST(SpaceFillSchedule, RotationsPerSeed) {
    const std::pair<float, int> cases[] = {{1.0f, 1}, {2.0f, 1}, {2.5f, 6}, {5.0f, 6}, {5.5f, 5},
                                           {12.0f, 5}, {12.5f, 3}, {25.0f, 3}, {25.5f, 1}};
    for (const auto& [half, n] : cases) EXPECT_EQ(RotationsFor(6, half), n) << half;
    EXPECT_EQ(RotationsFor(2, 8.0f), 2);
}

// The rescue pass fills the gaps left on its grid with small shapes of the picture's
// colour and marks the pixels they hold; it does nothing once 99.9 % is covered.
TEST(SpaceFillSchedule, RescueFillsGaps) {
    const QImage img = Picture(48, 48, [](int, int) { return 0xFF2080C0u; });
    SFDRun run;
    run.kind = SFDShapeKind::Disc;
    Analyse(run.ctx, img);
    run.minHalf = 1.0f;  // grid step 2; sizes 0.8 .. 1.2 cover 3 x 3 pixels
    run.total = 48 * 48;
    auto inGap = [](int x, int y) {
        for (int gy : {8, 20})
            for (int gx : {8, 20})
                if (std::abs(x - gx) <= 1 && std::abs(y - gy) <= 1) return true;
        return false;
    };
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            if (!inGap(x, y)) {
                run.ctx.CoverPixel(x, y);
                ++run.ctx.CoveredCount;
            }
    std::vector<SFDCandidate> drawn;
    run.DrawShape = [&](const SFDCandidate& c) { drawn.push_back(c); };
    RescuePass(run);
    ASSERT_EQ(drawn.size(), 4u);
    const float centres[4][2] = {{8.5f, 8.5f}, {20.5f, 8.5f}, {8.5f, 20.5f}, {20.5f, 20.5f}};
    int64_t held = 0;  // a disc holds its centre pixel, and the four beside it from radius 1
    for (int i = 0; i < 4; ++i) {
        const auto& c = drawn[i];
        EXPECT_EQ(std::make_tuple(c.X, c.Y), std::make_tuple(centres[i][0], centres[i][1]));
        EXPECT_EQ(std::make_tuple(c.R8, c.G8, c.B8), std::make_tuple(0x20, 0x80, 0xC0));
        EXPECT_GE(c.Half, 0.8f);
        EXPECT_LE(c.Half, 1.2f);
        held += c.Half >= 1.0f ? 5 : 1;
    }
    EXPECT_EQ(run.ctx.CoveredCount, 48 * 48 - 4 * 9 + held);

    SFDRun full;
    full.kind = SFDShapeKind::Square;
    Analyse(full.ctx, img);
    full.minHalf = 2.0f;
    full.total = 48 * 48;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            if (!(x == 0 && y == 0)) {
                full.ctx.CoverPixel(x, y);
                ++full.ctx.CoveredCount;
            }
    int calls = 0;
    full.DrawShape = [&](const SFDCandidate&) { ++calls; };
    RescuePass(full);  // 2303 of 2304 covered: above 99.9 %
    EXPECT_EQ(calls, 0);
}

// Gaps narrower than the smallest shape (a one-pixel column, a lone pixel, a band
// two pixels high) are still filled: after the rescue, every pixel left over gets a
// shape that fits, in the picture's colour.
TEST(SpaceFillSchedule, EveryGapIsFilledAtTheEnd) {
    const QImage img = Picture(48, 48, [](int, int) { return 0xFF2080C0u; });
    auto inGap = [](int x, int y) { return x == 10 || (x == 30 && y == 30) || y == 40 || y == 41; };
    for (SFDShapeKind kind : {SFDShapeKind::Square, SFDShapeKind::Disc, SFDShapeKind::Triangle}) {
        SFDRun run;
        run.kind = kind;
        Analyse(run.ctx, img);
        run.minHalf = run.maxHalf = 1.87f;  // the smallest default size of a full run
        run.trialsBase = 0;                 // a single seed per level: the rescue and the last fill do the work
        run.colorTolSq = 2047.56f;
        run.q = 6;
        run.total = 48 * 48;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
                if (!inGap(x, y)) {
                    run.ctx.CoverPixel(x, y);
                    ++run.ctx.CoveredCount;
                }
        std::vector<SFDCandidate> drawn;
        run.DrawShape = [&](const SFDCandidate& c) { drawn.push_back(c); };
        RunSpaceFillLevels(run);
        EXPECT_EQ(run.ctx.CoveredCount, 48 * 48) << static_cast<int>(kind);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x) ASSERT_TRUE(run.ctx.IsCovered(x, y)) << static_cast<int>(kind) << " " << x << "," << y;
        ASSERT_FALSE(drawn.empty());
        for (const SFDCandidate& c : drawn) {
            EXPECT_EQ(std::make_tuple(c.R8, c.G8, c.B8), std::make_tuple(0x20, 0x80, 0xC0));
            EXPECT_LE(c.Half, 1.2f * 1.87f);  // the triangles' rescue sizes reach 1.2 x the smallest
        }
    }
}

// ---- Whole runs -------------------------------------------------------------------

struct RunSetup {
    explicit RunSetup(int seed, int cpus) {
        SetFixedSeed(true, seed);
        SetCpuCountForTesting(cpus);
        ThreadEffectContext() = EffectContext();
        savedPool = QThreadPool::globalInstance()->maxThreadCount();
    }
    ~RunSetup() {
        SetFixedSeed(false, 0);
        SetCpuCountForTesting(0);
        QThreadPool::globalInstance()->setMaxThreadCount(savedPool);
    }
    int savedPool;
};

QImage RunEffect(int effect, const SharedPicture& src, std::array<int, 5> p, bool preview = false) {
    QImage dest = MakeSurface(src->width(), src->height());
    ProcessEffectOnSurface(src, dest, effect, p[0], p[1], p[2], p[3], p[4], preview);
    return dest;
}

// Factory settings with the fewest seeds per level, to keep the runs short.
const std::array<int, 5> kSettings[] = {{0, 20, 80, 35, 25}, {0, 30, 80, 35, 25}, {0, 30, 50, 35, 25}};
const int kEffects[] = {500, 502, 503};

TEST(SpaceFillEffects, RepeatableAndIndependentOfThePoolSize) {
    const SharedPicture photo = tq::testing::Photo("chelsea.png", 100);
    for (int i = 0; i < 3; ++i) {
        RunSetup setup(777, 4);
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        const QImage one = RunEffect(kEffects[i], photo, kSettings[i]);
        QThreadPool::globalInstance()->setMaxThreadCount(8);
        const QImage many = RunEffect(kEffects[i], photo, kSettings[i]);
        const QImage again = RunEffect(kEffects[i], photo, kSettings[i]);
        EXPECT_TRUE(one == many) << kEffects[i];
        EXPECT_TRUE(many == again) << kEffects[i];
    }
}

TEST(SpaceFillEffects, WorkerCountChangesThePlacement) {
    const SharedPicture photo = tq::testing::Photo("chelsea.png", 100);
    QImage four, eight;
    {
        RunSetup setup(777, 4);
        four = RunEffect(500, photo, kSettings[0]);
    }
    {
        RunSetup setup(777, 8);
        eight = RunEffect(500, photo, kSettings[0]);
    }
    EXPECT_FALSE(four == eight);
}

TEST(SpaceFillEffects, CirclesIgnoreQuality) {
    const SharedPicture photo = tq::testing::Photo("coffee.png", 100);
    RunSetup setup(5, 2);
    const QImage a = RunEffect(502, photo, {0, 30, 80, 35, 0});
    const QImage b = RunEffect(502, photo, {0, 30, 80, 35, 100});
    EXPECT_TRUE(a == b);
}

// Pixels under half transparency get no shape and show the initial fill
// (transparent); an opaque flat picture is painted in its own colour.
TEST(SpaceFillEffects, TransparentPixelsStayEmpty) {
    const SharedPicture src = MakeImage(Picture(80, 60, [](int x, int) { return x < 40 ? 0xFF3060A0u : 0x40000000u; }));
    RunSetup setup(3, 2);
    for (int effect : kEffects) {
        const QImage out = RunEffect(effect, src, {20, 20, 80, 35, 25});
        int painted = 0;
        for (int y = 0; y < 60; ++y) {
            for (int x = 0; x < 40; ++x) {
                const uint32_t p = ConstRow(out, y)[x];
                if (PixA(p) == 0) continue;
                ++painted;
                if (PixA(p) < 128) continue;  // too little alpha to judge the colour
                const uint32_t u = Unpremultiply(p);  // shapes carry the flat colour, edges only less alpha
                EXPECT_NEAR(PixR(u), 0x30, 3);
                EXPECT_NEAR(PixG(u), 0x60, 3);
                EXPECT_NEAR(PixB(u), 0xA0, 3);
            }
            for (int x = 42; x < 80; ++x) EXPECT_EQ(ConstRow(out, y)[x], 0u) << effect << ": " << x << "," << y;
        }
        EXPECT_GT(painted, 40 * 60 * 7 / 10) << effect;
    }
}

// At factory settings no pixel of an opaque picture keeps the white background, and
// the outer band is as close to the picture as the inside: shapes paint every pixel
// they claim, the gaps between them are filled, and what an anti-aliased edge leaves
// of a pixel shows the picture's own colour. A picture without white pixels shows
// any background at once.
TEST(SpaceFillEffects, OpaquePicturesKeepNoBackground) {
    const SharedPicture photo = tq::testing::Photo("coffee.png", 180);
    QImage dimmed = photo->copy();  // at most 235 per channel: pure white is background
    for (int y = 0; y < dimmed.height(); ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(dimmed.scanLine(y));
        for (int x = 0; x < dimmed.width(); ++x)
            row[x] = MakePix(255, PixR(row[x]) * 235 / 255, PixG(row[x]) * 235 / 255, PixB(row[x]) * 235 / 255);
    }
    const SharedPicture src = MakeImage(dimmed);
    const std::array<int, 5> factory[] = {{20, 20, 80, 35, 25}, {20, 30, 80, 35, 25}, {10, 30, 50, 35, 25}};
    auto luma = [](uint32_t p) { return (77 * PixR(p) + 150 * PixG(p) + 29 * PixB(p)) >> 8; };
    RunSetup setup(1969, 4);
    for (int i = 0; i < 3; ++i) {
        const QImage out = RunEffect(kEffects[i], src, factory[i]);
        int background = 0;
        struct Band {
            int n = 0, light = 0;
            double diff = 0;
        } border, inside;
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x) {
                const uint32_t p = ConstRow(out, y)[x];
                background += p == 0xFFFFFFFFu;
                const int d = luma(p) - luma(ConstRow(dimmed, y)[x]);
                const bool edge = x < 6 || y < 6 || x >= out.width() - 6 || y >= out.height() - 6;
                Band& b = edge ? border : inside;
                ++b.n;
                b.light += d > 40;
                b.diff += d;
            }
        EXPECT_EQ(background, 0) << kEffects[i];
        const double borderLight = 100.0 * border.light / border.n, insideLight = 100.0 * inside.light / inside.n;
        EXPECT_LE(borderLight, insideLight + 2.0) << kEffects[i];
        EXPECT_LE(insideLight, 6.0) << kEffects[i];
        EXPECT_NEAR(border.diff / border.n, inside.diff / inside.n, 3.0) << kEffects[i];
    }
}

// Contours: outlines in the opaque contour colour at the colour's opacity.
TEST(SpaceFillEffects, ContoursAtTheirOpacity) {
    tq::testing::FakeHost host;
    host.eraseBackground = false;  // no picture shown: gaps stay transparent
    host.drawContours = true;
    host.contourColor = 0x80FF0000u;
    const SharedPicture src = MakeImage(Picture(80, 60, [](int x, int y) { return (x / 20 + y / 20) % 2 ? 0xFF0000FFu : 0xFF00FF00u; }));
    RunSetup setup(3, 2);
    const QImage out = RunEffect(502, src, {20, 30, 80, 35, 25});
    int reddish = 0;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const uint32_t p = ConstRow(out, y)[x];
            EXPECT_LE(PixR(p), 129) << x << "," << y;  // never more than half red
            reddish += PixR(p) > 100;
        }
    EXPECT_GT(reddish, 20);
}

// In a brushed-tile run the mosaic leaves the cells far from the brush work alone:
// they keep the initial fill (white) while the rest is covered with squares.
TEST(SpaceFillEffects, MosaicKeepsToTheBrushWork) {
    const SharedPicture photo = tq::testing::Photo("coffee.png", 128);
    const SharedPicture src = MakeSubset(photo, QRect(0, 0, 128, 64));
    RunSetup setup(3, 2);
    BrushWork work;
    work.Cols = 8;
    work.Rows = 4;
    for (int cy = 0; cy < 4; ++cy)
        for (int cx = 0; cx < 8; ++cx) work.Dist.push_back(cx < 4 ? 0 : 1000);
    SetBrushWork(work);
    const QImage out = RunEffect(500, src, {0, 20, 80, 35, 25});
    const QImage circles = RunEffect(502, src, {0, 30, 80, 35, 25});
    SetBrushWork(BrushWork());
    int shapes = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) shapes += ConstRow(out, y)[x] != 0xFFFFFFFFu;
        for (int x = 66; x < 128; ++x) ASSERT_EQ(ConstRow(out, y)[x], 0xFFFFFFFFu) << x << "," << y;
    }
    EXPECT_GT(shapes, 64 * 64 * 7 / 10);
    // Circles know no brush work: the whole picture is covered.
    int right = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 66; x < 128; ++x) right += ConstRow(circles, y)[x] != 0xFFFFFFFFu;
    EXPECT_GT(right, 62 * 64 * 7 / 10);
}

TEST(SpaceFillEffects, PreviewDrawsBackIntoTheCallersSize) {
    const SharedPicture photo = tq::testing::Photo("astronaut.png", 200);
    const SharedPicture crop = MakeSubset(photo, QRect(0, 0, 200, 100));
    RunSetup setup(3, 2);
    const QImage out = RunEffect(503, crop, {10, 30, 50, 35, 25}, true);
    ASSERT_EQ(out.size(), QSize(200, 100));
    int shapes = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) shapes += ConstRow(out, y)[x] != 0xFFFFFFFFu;
    EXPECT_GT(shapes, 16000);  // a few slivers between shapes stay white
}

// A preview that finds the last preview's analysis kept (same pixels, another copy)
// draws what it draws from scratch: after a change of the seeds per level (the kept
// islands reused), of the smallest size (islands found again in the kept tables), and for
// another crop (nothing reused). A whole run releases what is kept.
TEST(SpaceFillEffects, PreviewFromTheKeptAnalysisDrawsAsFromScratch) {
    const SharedPicture photo = tq::testing::Photo("astronaut.png", 200);
    const SharedPicture crop = MakeSubset(photo, QRect(20, 10, 150, 110));
    const SharedPicture other = MakeSubset(photo, QRect(30, 10, 150, 110));
    const QSize working(225, 165);
    struct Case {
        const SharedPicture* picture;
        std::array<int, 5> p;
    };
    const Case cases[] = {{&crop, {10, 30, 50, 35, 25}}, {&crop, {0, 30, 50, 35, 25}}, {&crop, {0, 60, 50, 35, 25}},
                          {&other, {0, 60, 50, 35, 25}}};
    for (const int effect : kEffects) {
        ClearSpaceFillAnalysis();
        for (const Case& c : cases) {
            // A copy: the kept analysis is found by the pixels, not by the picture.
            const SharedPicture copy = MakeImage((*c.picture)->copy());
            QImage kept, fresh;
            {
                RunSetup setup(11, 2);
                kept = RunEffect(effect, copy, c.p, true);
            }
            SpaceFillAnalysis taken;
            ASSERT_TRUE(TakeSpaceFillAnalysis(*c.picture, working, taken)) << effect;  // left by that preview
            ASSERT_FALSE(taken.sums.empty());
            {
                RunSetup setup(11, 2);
                fresh = RunEffect(effect, copy, c.p, true);
            }
            EXPECT_EQ(kept, fresh) << effect << " p1 " << c.p[0] << " p2 " << c.p[1];
            KeepSpaceFillAnalysis(*c.picture, std::move(taken));
        }
        SpaceFillAnalysis otherCrops;
        EXPECT_FALSE(TakeSpaceFillAnalysis(crop, working, otherCrops));
        for (const bool preview : {true, false}) {
            RunSetup setup(11, 2);
            RunEffect(effect, crop, cases[0].p, preview);
        }
        SpaceFillAnalysis released;
        EXPECT_FALSE(TakeSpaceFillAnalysis(crop, working, released));
    }
}

} // namespace
