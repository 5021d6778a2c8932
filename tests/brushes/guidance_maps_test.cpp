#include "brushes/guidance_maps.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tq {
namespace {

struct RarityBlock {
    int w = 96, h = 96;
    PixelWords col;
    BytePlane hole;
    FillContext ctx;
    explicit RarityBlock(uint32_t colour) : col(size_t(w) * h, colour), hole(col.size(), 0) {
        for (int y = 42; y < 54; ++y)
            for (int x = 42; x < 54; ++x) hole[size_t(y) * w + x] = 1;
    }
    std::vector<float> Build() {
        ctx.w0 = w, ctx.h0 = h, ctx.r = 12;
        ctx.hole0 = hole.data();
        ctx.col0 = col.data();
        return BuildRarity(ctx);
    }
    size_t At(int x, int y) const { return size_t(y) * w + x; }
};

TEST(Rarity, UniformSurroundingsAreNotRare) {
    RarityBlock b(0xFF6080A0u);
    const auto rare = b.Build();
    // Around the hole every colour is common. (Tiles with no ring tile in reach keep
    // rarity 1: no bin is accepted there.)
    for (int y = 24; y < 72; ++y)
        for (int x = 24; x < 72; ++x) EXPECT_EQ(rare[b.At(x, y)], 0.0f) << x << "," << y;
}

TEST(Rarity, TextureInAUniformRingIsRare) {
    // Two colours of the same bin in a checker: only the texture term can make it rare.
    RarityBlock b(0xFF808080u);
    for (int y = 30; y < 36; ++y)
        for (int x = 44; x < 50; ++x) b.col[b.At(x, y)] = ((x + y) & 1) ? 0xFF8F8F8Fu : 0xFF808080u;
    const auto rare = b.Build();
    EXPECT_FLOAT_EQ(rare[b.At(46, 32)], 1.0f);
    EXPECT_EQ(rare[b.At(30, 60)], 0.0f);
    EXPECT_EQ(rare[b.At(48, 48)], 0.0f);  // hole pixels stay 0
}

TEST(Rarity, ColourTwoBinsOffIsAtLeastHalfRare) {
    RarityBlock b(0xFF808080u);
    // Red bin 11: the grey bin 8 and its neighbours (bin 9) are the accepted bins.
    b.col[b.At(47, 36)] = 0xFFB08080u;
    b.col[b.At(40, 60)] = 0xFFA08080u;  // bin 10: next to an accepted bin
    const auto rare = b.Build();
    // 0.5 from the colour (too little texture to count); the local normalisation then
    // takes off a trace, as the ring's mean is no longer quite 0.
    EXPECT_NEAR(rare[b.At(47, 36)], 0.5f, 0.005f);
    EXPECT_EQ(rare[b.At(40, 60)], 0.0f);
    EXPECT_EQ(rare[b.At(30, 60)], 0.0f);
}

TEST(RarityPenalty, ScalesTheLevelsRarity) {
    FillContext ctx;
    ctx.n = 3;
    ctx.levels.resize(1);
    ctx.levels[0].rare = {0.0f, 0.5f, 0.1f};
    BuildRarityPenalty(ctx);
    EXPECT_EQ(ctx.rarePen, (std::vector<int>{0, 150, 30}));
    ctx.levels[0].rare.clear();
    BuildRarityPenalty(ctx);
    EXPECT_EQ(ctx.rarePen, (std::vector<int>{0, 0, 0}));
}

TEST(BoundaryAxes, HorizontalStrokeRunsAlongX) {
    const int w = 100, h = 60;
    BytePlane hole(size_t(w) * h, 0);
    for (int y = 28; y < 32; ++y)
        for (int x = 10; x < 90; ++x) hole[size_t(y) * w + x] = 1;
    FillContext ctx;
    ctx.w = w, ctx.h = h, ctx.n = w * h, ctx.r = 4, ctx.level = 0;
    ctx.hole = hole.data();
    BuildAxes(ctx);
    const BoundaryAxis on = ctx.axes.At(29 * w + 50);
    EXPECT_NEAR(std::fabs(on.x), 1.0f, 1e-4f);
    EXPECT_NEAR(on.y, 0.0f, 1e-4f);
    EXPECT_NEAR(on.k, 3.0f, 0.05f);
    const BoundaryAxis far = ctx.axes.At(2 * w + 50);
    EXPECT_FLOAT_EQ(far.k, 1.0f);
}

TEST(BoxBlur, DividesByTheFullWindowAtTheBorder) {
    std::vector<float> p(5 * 5, 0.0f);
    p[0] = 9.0f;
    BoxBlurPlane(p, 5, 5, 1);
    EXPECT_FLOAT_EQ(p[0], 1.0f);
    EXPECT_FLOAT_EQ(p[6], 1.0f);
    EXPECT_FLOAT_EQ(p[12], 0.0f);
}

TEST(SegmentMap, LevelTwoKeepsPixelCentresAligned) {
    FillContext ctx;
    ctx.level = 2;
    ctx.w = 25, ctx.h = 15, ctx.n = 25 * 15;
    // Full size (10, 20) -> (90, 20) is (2.125, 4.625) -> (22.125, 4.625) at level 2.
    ctx.segs = {{10, 20, 90, 20, 1, 0}};
    BuildSegmentMap(ctx);
    auto at = [&](int x, int y) { return ctx.segMap[size_t(y) * ctx.w + x]; };
    EXPECT_EQ(at(10, 5), 1);
    EXPECT_EQ(at(10, 9), 1);   // 4.375 across
    EXPECT_EQ(at(10, 10), 0);  // 5.375 across
    EXPECT_EQ(at(1, 5), 1);    // 1.125 before A': inside the 2-pixel margin
    EXPECT_EQ(at(0, 5), 0);    // 2.125 before A'
    EXPECT_EQ(at(24, 5), 1);   // 1.875 beyond B'
}

TEST(SegmentMap, NearerLineWins) {
    FillContext ctx;
    ctx.level = 0;
    ctx.w = 40, ctx.h = 40, ctx.n = 1600;
    ctx.segs = {{0, 10, 39, 10, 1, 0}, {0, 16, 39, 16, 1, 0}};
    BuildSegmentMap(ctx);
    EXPECT_EQ(ctx.segMap[size_t(12) * 40 + 5], 1);
    EXPECT_EQ(ctx.segMap[size_t(13) * 40 + 5], 1);  // equal distance: the first keeps it
    EXPECT_EQ(ctx.segMap[size_t(14) * 40 + 5], 2);
}

TEST(Erosion, TwoStepsRemoveFourPixelsOfWidth) {
    struct Case {
        int barWidth;
        bool survives;
    };
    const Case cases[] = {{0, false}, {1, false}, {4, false}, {5, true}, {30, true}};
    for (const Case& c : cases) {
        const int w = 30, h = 20;
        BytePlane hole(size_t(w) * h, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < c.barWidth; ++x) hole[size_t(y) * w + x + (c.barWidth == 30 ? 0 : 10)] = 1;
        EXPECT_EQ(HoleSurvivesErosion(hole, w), c.survives) << c.barWidth;
    }
}

TEST(Histogram, BinsSaturate) {
    std::vector<uint16_t> hist(4096 * 2, 0);
    hist[4096 + 7] = 65534;
    BumpBin(hist, 1, 7);
    BumpBin(hist, 1, 7);
    EXPECT_EQ(hist[4096 + 7], 65535);
    BumpBin(hist, 0, 7);
    EXPECT_EQ(hist[7], 1);
}

} // namespace
} // namespace tq
