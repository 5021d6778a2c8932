// The gouache relief's height smoothing: by hand on a small plane, then every row of
// planes of every small shape against the 3 x 3 mean written out.
#include "effects/painting/gouache_relief.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace tq {
namespace {

// The mean of the nine heights around (x, y), neighbours beyond an edge taken at the edge.
uint16_t PlainMean(const std::vector<uint16_t>& heights, int w, int h, int x, int y) {
    int sum = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            sum += heights[static_cast<size_t>(std::clamp(y + dy, 0, h - 1)) * w + std::clamp(x + dx, 0, w - 1)];
    return static_cast<uint16_t>(sum / 9);
}

TEST(GouacheRelief, SmoothedHeightsAsWorkedByHand) {
    // 3 x 2: 0 9 0 / 0 0 3000. Top left: 0 0 9 / 0 0 9 / 0 0 0 (row 2 clamps to row 1):
    // 18 / 9 = 2. Top middle: 0 9 0 twice, 0 0 3000: 3018 / 9 = 335. Bottom right:
    // 9 0 0 -> cols 1, 2, 2: rows 0, 1, 1 -> 9 + 0 + 0 + 0 + 3000 + 3000 + 0 + 3000 + 3000 = 12009 / 9 = 1334.
    const std::vector<uint16_t> heights = {0, 9, 0, 0, 0, 3000};
    std::vector<uint16_t> out(3);
    SmoothGouacheHeightRow(heights.data(), 3, 2, 0, out.data());
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 335);
    SmoothGouacheHeightRow(heights.data(), 3, 2, 1, out.data());
    EXPECT_EQ(out[2], 1334);
}

TEST(GouacheRelief, EveryRowEqualsThePlainMean) {
    std::mt19937 gen(3082);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    for (int w = 1; w <= 41; w += (w < 6 ? 1 : 7))
        for (int h = 1; h <= 9; ++h) {
            std::vector<uint16_t> heights(static_cast<size_t>(w) * h);
            for (uint16_t& v : heights) v = static_cast<uint16_t>(pick(0, 4) == 0 ? 3000 : pick(0, 3000));
            for (int y = 0; y < h; ++y) {
                std::vector<uint16_t> out(static_cast<size_t>(w) + 4, 7);
                SmoothGouacheHeightRow(heights.data(), w, h, y, out.data());
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(out[x], PlainMean(heights, w, h, x, y)) << w << "x" << h << " at " << x << "," << y;
                for (int x = w; x < w + 4; ++x) ASSERT_EQ(out[x], 7) << w << "x" << h << " past the row";
            }
        }
}

} // namespace
} // namespace tq
