// The brush optimizer: stamps of level, tall and diagonal tips, empty tips dropped,
// the preview, the fill share with its rounding, the turning's time base, and runs
// with and without the display (a fake clock; nothing is timed).
#include "brushes/brush_optimizer.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tq {
namespace {

constexpr int kSide = kOptimizerMaskSide;

// A mask with value `v` in [x0, x1) x [y0, y1).
BrushMask RectMask(int x0, int y0, int x1, int y1, uint8_t v = 255) {
    BrushMask m(size_t(kSide) * kSide, 0);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) m[size_t(y) * kSide + size_t(x)] = v;
    return m;
}

// A bar 16 pixels across from the top left to the bottom right, from 40 to 216.
BrushMask DiagonalMask() {
    BrushMask m(size_t(kSide) * kSide, 0);
    for (int y = 40; y < 216; ++y)
        for (int x = 40; x < 216; ++x)
            if (std::abs(x - y) < 8) m[size_t(y) * kSide + size_t(x)] = 255;
    return m;
}

OPBrush Stamp(int w, int h, std::vector<uint8_t> coverage) {
    OPBrush b;
    b.W = w;
    b.H = h;
    b.Px.assign(size_t(w) * size_t(h) * 4, 0);
    for (size_t i = 0; i < coverage.size(); ++i) b.Px[i * 4 + 3] = coverage[i];
    return b;
}

int CoverageAt(const OPBrush& b, int x, int y) { return b.Px[(size_t(y) * size_t(b.W) + size_t(x)) * 4 + 3]; }

TEST(BrushOptimizerStamps, EmptyOrMisshapenMasksGiveNoStamp) {
    EXPECT_FALSE(OptimizedStamp(RectMask(10, 10, 200, 200, 7)).has_value());  // nothing above 7
    EXPECT_FALSE(OptimizedStamp(BrushMask(100, 255)).has_value());            // not 256 x 256
    EXPECT_TRUE(OptimizedStamp(RectMask(10, 10, 11, 11, 8)).has_value());
}

TEST(BrushOptimizerStamps, LevelTallAndDiagonalTipsComeBackLevelAndWide) {
    // Level and wider than tall: unturned, cut to the outline's bounds.
    const auto level = OptimizedStamp(RectMask(50, 100, 150, 140));
    ASSERT_TRUE(level.has_value());
    EXPECT_EQ(level->W, 100);
    EXPECT_EQ(level->H, 40);
    EXPECT_EQ(StampFillPercent(*level), 100);
    for (size_t i = 0; i < level->Px.size(); i += 4) {
        ASSERT_EQ(level->Px[i], 0);
        ASSERT_EQ(level->Px[i + 3], 255);
    }
    // Taller than wide: a quarter turn makes it 100 wide and 40 high.
    const auto tall = OptimizedStamp(RectMask(100, 50, 140, 150));
    ASSERT_TRUE(tall.has_value());
    EXPECT_EQ(tall->W, 100);
    EXPECT_EQ(tall->H, 40);
    EXPECT_EQ(CoverageAt(*tall, 50, 20), 255);
    EXPECT_GE(StampFillPercent(*tall), 95);
    // Drawn diagonally: comes back level, long side horizontal (the bar is about 249
    // long and 16 across).
    const auto diagonal = OptimizedStamp(DiagonalMask());
    ASSERT_TRUE(diagonal.has_value());
    EXPECT_GT(diagonal->W, 240);
    EXPECT_LT(diagonal->H, 30);
    EXPECT_EQ(CoverageAt(*diagonal, diagonal->W / 2, diagonal->H / 2), 255);
}

TEST(BrushOptimizerStamps, FillShareRoundsHalvesToEven) {
    // 8 x 1: one pixel of 51 fills 2.5 % (to 2), one of 153 fills 7.5 % (to 8).
    EXPECT_EQ(StampFillPercent(Stamp(8, 1, {51})), 2);
    EXPECT_EQ(StampFillPercent(Stamp(8, 1, {153})), 8);
    EXPECT_EQ(StampFillPercent(Stamp(2, 1, {255, 0})), 50);
    EXPECT_EQ(StampFillPercent(Stamp(3, 1, {255, 1, 0})), 33);
    EXPECT_EQ(StampFillPercent(Stamp(1, 1, {255})), 100);
    EXPECT_EQ(StampFillPercent(OPBrush{}), 0);
    EXPECT_EQ(OptimizerInfoText(0, 3, 42), QStringLiteral("Brush 1 of 3: 42% filled (Esc to skip)"));
}

TEST(BrushOptimizerStamps, PreviewStretchesTheStampOverTheWholeBitmap) {
    // Two columns: the left half of the preview takes the first, the right the second.
    const QImage wide = StampPreview(Stamp(2, 1, {10, 200}));
    ASSERT_EQ(wide.size(), QSize(496, 240));
    EXPECT_EQ(wide.pixel(0, 0), 0x0A0A0A0Au);
    EXPECT_EQ(wide.pixel(247, 239), 0x0A0A0A0Au);
    EXPECT_EQ(wide.pixel(248, 0), 0xC8C8C8C8u);
    EXPECT_EQ(wide.pixel(495, 120), 0xC8C8C8C8u);
    // Three rows: y * 3 div 240.
    const QImage tall = StampPreview(Stamp(1, 3, {1, 2, 3}));
    EXPECT_EQ(qAlpha(tall.pixel(7, 79)), 1);
    EXPECT_EQ(qAlpha(tall.pixel(7, 80)), 2);
    EXPECT_EQ(qAlpha(tall.pixel(7, 159)), 2);
    EXPECT_EQ(qAlpha(tall.pixel(7, 160)), 3);
    EXPECT_EQ(StampPreview(OPBrush{}).pixel(0, 0), 0u);
}

TEST(BrushOptimizerStamps, TurningAdvancesNineTenthsOfADegreePerMillisecond) {
    const std::vector<std::pair<int64_t, int>> cases = {{0, 0}, {1, 0}, {2, 1}, {100, 90}, {199, 179}, {200, 180}};
    for (const auto& [ms, degrees] : cases) EXPECT_EQ(TurnDegrees(ms), degrees) << ms;
}

struct RunLog {
    std::vector<int> shownIndex;
    std::vector<int> shownCount;
    int served = 0;
};

BrushOptimizerHooks FakeHooks(RunLog& log, int64_t& clock, std::function<bool()> skip) {
    BrushOptimizerHooks h;
    h.skip = std::move(skip);
    h.show = [&log](const OPBrush&, int i, int n) {
        log.shownIndex.push_back(i);
        log.shownCount.push_back(n);
    };
    h.serveEvents = [&log] { ++log.served; };
    // Every reading of the clock moves it on by 5 ms.
    h.clockMs = [&clock] { return clock += 5; };
    h.sleepMs = [](int) {};
    return h;
}

TEST(BrushOptimizerRun, ShowsEveryNonEmptyTipTurningThenItsStampAndDropsEmptyOnes) {
    const std::vector<BrushMask> masks = {RectMask(0, 0, 256, 256), RectMask(0, 0, 256, 256, 3),
                                          RectMask(100, 50, 140, 150)};
    RunLog log;
    int64_t clock = 0;
    const OPBrushList stamps = RunBrushOptimizer(masks, FakeHooks(log, clock, [] { return false; }));
    ASSERT_EQ(stamps.size(), 2u);
    EXPECT_EQ(stamps[0].W, 256);
    EXPECT_EQ(stamps[1].W, 100);
    EXPECT_EQ(stamps[1].H, 40);
    ASSERT_FALSE(log.shownIndex.empty());
    // The empty second tip is never shown; the others count it among the three.
    for (size_t k = 0; k < log.shownIndex.size(); ++k) {
        EXPECT_NE(log.shownIndex[k], 1);
        EXPECT_EQ(log.shownCount[k], 3);
    }
    EXPECT_EQ(log.shownIndex.front(), 0);
    EXPECT_EQ(log.shownIndex.back(), 2);
    // Several turning frames per tip, then the stamp, then the pause's passes.
    EXPECT_GT(std::count(log.shownIndex.begin(), log.shownIndex.end(), 0), 3);
    EXPECT_GT(log.served, 2 * 3);
}

TEST(BrushOptimizerRun, SkippingDuringTheFirstTipStillPreparesEveryTipInOrder) {
    const std::vector<BrushMask> masks = {RectMask(50, 100, 150, 140), RectMask(0, 0, 256, 256, 0),
                                          RectMask(100, 50, 140, 150), DiagonalMask()};
    RunLog log;
    int64_t clock = 0;
    bool skip = false;
    BrushOptimizerHooks hooks = FakeHooks(log, clock, [&] { return skip; });
    // Esc arrives during the first frame's pass of the event loop.
    hooks.serveEvents = [&] {
        ++log.served;
        skip = true;
    };
    const OPBrushList stamps = RunBrushOptimizer(masks, hooks);
    EXPECT_EQ(log.shownIndex, std::vector<int>{0});
    EXPECT_EQ(log.served, 1);
    ASSERT_EQ(stamps.size(), 3u);
    EXPECT_EQ(std::pair(stamps[0].W, stamps[0].H), std::pair(100, 40));
    EXPECT_EQ(std::pair(stamps[1].W, stamps[1].H), std::pair(100, 40));
    EXPECT_GT(stamps[2].W, 240);
}

TEST(BrushOptimizerRun, NoMasksOrOnlyEmptyOnesGiveNoStamps) {
    RunLog log;
    int64_t clock = 0;
    EXPECT_TRUE(RunBrushOptimizer({}, FakeHooks(log, clock, [] { return false; })).empty());
    EXPECT_TRUE(RunBrushOptimizer({RectMask(0, 0, 256, 256, 7)}, FakeHooks(log, clock, [] { return false; })).empty());
    EXPECT_TRUE(log.shownIndex.empty());
}

} // namespace
} // namespace tq
