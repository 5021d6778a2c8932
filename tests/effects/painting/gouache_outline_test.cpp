#include "effects/painting/gouache_outline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace tq {
namespace {

// Outlines of every spoke count a blob takes (16..64), smooth and jagged, each pixel
// of its box asked both ways.
TEST(GouacheOutline, TheBoundedAngleAnswersAsTheExactAngleForEveryPixel) {
    std::mt19937 gen(7);
    int pixels = 0;
    for (const int spokes : {16, 23, 40, 64}) {
        const float step = static_cast<float>(2 * M_PI) / spokes;
        for (const bool jagged : {false, true}) {
            std::vector<int> radii(64);
            std::uniform_int_distribution<int> base(8, 60), jump(2, 120);
            const int r0 = base(gen);
            for (int k = 0; k < spokes; ++k) radii[k] = jagged ? jump(gen) : r0 + static_cast<int>(k % 5);
            const GouacheOutline outline(radii, spokes, step);
            int reach = 0;
            for (int k = 0; k < spokes; ++k) reach = std::max(reach, radii[k] + 1);
            for (int dy = -reach; dy <= reach; ++dy)
                for (int dx = -reach; dx <= reach; ++dx) {
                    ++pixels;
                    ASSERT_EQ(outline.Contains(dx, dy), outline.ContainsPlain(dx, dy))
                        << "spokes " << spokes << (jagged ? " jagged" : " smooth") << " at " << dx << "," << dy;
                }
        }
    }
    EXPECT_GT(pixels, 0);
}

// The plain test as worked by hand on a round outline of radius 10 (r = 10.5 at every
// angle): (10, 3) lies inside (109 <= 110.25), (10, 4) outside (116 > 110.25).
TEST(GouacheOutline, ARoundOutlineHoldsThePixelsWithinItsRadiusAndAHalf) {
    const std::vector<int> radii(32, 10);
    const GouacheOutline outline(radii, 32, static_cast<float>(2 * M_PI) / 32);
    for (const auto [dx, dy, inside] : {std::tuple{10, 3, true}, {10, 4, false}, {-3, -10, true}, {0, -11, false},
                                        {-7, 7, true}, {6, -8, true}, {8, -7, false}, {1, 0, true}}) {
        EXPECT_EQ(outline.ContainsPlain(dx, dy), inside) << dx << "," << dy;
        EXPECT_EQ(outline.Contains(dx, dy), inside) << dx << "," << dy;
    }
}

} // namespace
} // namespace tq
