#include "brushes/tile_run_planner.h"

#include <gtest/gtest.h>

using namespace tq;

namespace {

// One row of `tilesX` tiles with the given columns set.
std::vector<uint8_t> Row(int tilesX, std::initializer_list<int> columns) {
    std::vector<uint8_t> flags(static_cast<size_t>(tilesX), 0);
    for (int c : columns) flags[static_cast<size_t>(c)] = 1;
    return flags;
}

} // namespace

// Reach 48: gap (96 / 32) + 1 = 4 columns.
TEST(PlanTileRuns, ColumnsWithinTheGapShareARun) {
    const QRect area(0, 0, 32 * 20, 32);
    const TileBounds b{0, 0, 19, 0};
    const TilePlan three = PlanTileRuns(Row(20, {2, 6}), 20, b, 1, 4, 48, area);
    ASSERT_EQ(three.runs.size(), 1u);
    EXPECT_EQ(three.runs[0], QRect(64, 0, 5 * 32, 32));
    // Grown by 48 and clipped to the area: (16 .. 272) x (0 .. 32), plus the charge.
    EXPECT_EQ(three.cost, 256 * 32 + 16384);
    const TilePlan four = PlanTileRuns(Row(20, {2, 7}), 20, b, 1, 4, 48, area);
    ASSERT_EQ(four.runs.size(), 2u);
    EXPECT_EQ(four.runs[0], QRect(64, 0, 32, 32));
    EXPECT_EQ(four.runs[1], QRect(224, 0, 32, 32));
    EXPECT_EQ(four.cost, (128 * 32 + 16384) * 2);
}

TEST(PlanTileRuns, RunsAreClippedToTheCoveredArea) {
    // A picture 33 pixels wide has two tile columns, the second one pixel wide.
    const QRect area(0, 0, 33, 10);
    const TilePlan plan = PlanTileRuns(Row(2, {1}), 2, TileBounds{0, 0, 1, 0}, 1, 1, 0, area);
    ASSERT_EQ(plan.runs.size(), 1u);
    EXPECT_EQ(plan.runs[0], QRect(32, 0, 1, 10));
    EXPECT_EQ(plan.cost, 10 + 16384);
    // A run wholly outside the covered area adds nothing.
    const TilePlan outside = PlanTileRuns(Row(4, {3}), 4, TileBounds{0, 0, 3, 0}, 1, 1, 0, QRect(0, 0, 64, 32));
    EXPECT_TRUE(outside.runs.empty());
    EXPECT_EQ(outside.cost, 0);
}

TEST(BestTilePlan, LowestCostWinsAndTiesKeepTheSmallerBand) {
    // A single tile row: every band height plans the same, so band 1 is kept.
    const QRect wide(0, 0, 32 * 8, 32 * 8);
    const TilePlan single = BestTilePlan(Row(8, {1, 2}), 8, TileBounds{0, 0, 7, 0}, 0, wide);
    EXPECT_EQ(single.band, 1);
    // Two full rows (reach 0): one band of two rows costs one charge, two bands two.
    std::vector<uint8_t> two(16, 1);
    const TilePlan merged = BestTilePlan(two, 8, TileBounds{0, 0, 7, 1}, 0, wide);
    EXPECT_EQ(merged.band, 2);
    ASSERT_EQ(merged.runs.size(), 1u);
    EXPECT_EQ(merged.runs[0], QRect(0, 0, 256, 64));
    EXPECT_EQ(merged.cost, 256 * 64 + 16384);
    // Two tiles far apart on different rows: bands of one row each beat a tall band.
    std::vector<uint8_t> apart(8 * 8, 0);
    apart[0] = 1;
    apart[7 * 8 + 7] = 1;
    const TilePlan sparse = BestTilePlan(apart, 8, TileBounds{0, 0, 7, 7}, 0, wide);
    EXPECT_EQ(sparse.cost, 2 * (1024 + 16384));
    EXPECT_EQ(sparse.runs.size(), 2u);
}
