#include "brushes/brush_work_grid.h"

#include <gtest/gtest.h>

using namespace tq;

TEST(BuildBrushWork, ChamferDistancesOverSixteenPixelCells) {
    // A 100 x 60 base; the crop (10, 5, 48 x 40) has 3 x 3 cells. One painted pixel in
    // the crop's cell (0, 0): straight steps 16, diagonal 22, by hand.
    Surface mask = MakeSurface(100, 60);
    mask.setPixel(12, 7, 0x80808080u);
    mask.setPixel(5, 5, 0xFFFFFFFFu);  // outside the crop: not counted
    const BrushWork w = BuildBrushWork(MakeImage(mask), QRect(10, 5, 48, 40));
    ASSERT_EQ(w.Cols, 3);
    ASSERT_EQ(w.Rows, 3);
    const std::vector<int> expected = {0, 16, 32, 16, 22, 38, 32, 38, 44};
    EXPECT_EQ(w.Dist, expected);
}

TEST(BuildBrushWork, NothingPaintedOrNoMaskGivesTheEmptyRecord) {
    Surface mask = MakeSurface(100, 60);
    mask.setPixel(90, 50, 0xFFFFFFFFu);
    const BrushWork none = BuildBrushWork(MakeImage(mask), QRect(0, 0, 40, 40));
    EXPECT_TRUE(none.Dist.empty());
    EXPECT_EQ(none.Cols, 0);
    EXPECT_TRUE(BuildBrushWork(nullptr, QRect(0, 0, 40, 40)).Dist.empty());
}
