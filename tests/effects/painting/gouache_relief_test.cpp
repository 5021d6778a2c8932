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

// The light as stated, one inner pixel after the other (a flat slope leaves the pixel).
void PlainLight(const std::vector<uint16_t>& above, const std::vector<uint16_t>& below, int strength,
                std::vector<uint32_t>& paint) {
    const int w = static_cast<int>(paint.size());
    for (int x = 1; x <= w - 2; ++x) {
        const int d = below[x + 1] - above[x - 1];
        if (d == 0) continue;
        const int s = std::clamp(strength * d / 768, -52, 52);
        const uint32_t p = paint[x];
        auto ch = [s](uint32_t c) { return static_cast<uint32_t>(std::clamp(static_cast<int>(c & 0xFF) + s, 0, 255)); };
        paint[x] = (p & 0xFF000000u) | (ch(p >> 16) << 16) | (ch(p >> 8) << 8) | ch(p);
    }
}

TEST(GouacheRelief, SlopesLitAsWorkedByHand) {
    // Strength 340: d = 100 -> 34000 / 768 = 44 (toward zero); d = -3000 -> -1328 -> -52;
    // d = -2 -> -680 / 768 = 0 (toward zero).
    const std::vector<uint16_t> above = {0, 3000, 2, 0, 0}, below = {0, 0, 100, 0, 0};
    std::vector<uint32_t> paint = {1, 0x80F00A64u, 0x11223344u, 0xFF000000u, 5};
    // x = 1: below[2] - above[0] = 100 -> +44: F0 -> FF, 0A -> 36, 64 -> 90.
    // x = 2: below[3] - above[1] = -3000 -> -52: 22 -> 00, 33 -> 00, 44 -> 10.
    // x = 3: below[4] - above[2] = -2 -> 0: unchanged.
    LightGouacheSlopeRow(above.data(), below.data(), 5, 340, paint.data());
    EXPECT_EQ(paint, (std::vector<uint32_t>{1, 0x80FF3690u, 0x11000010u, 0xFF000000u, 5}));
}

TEST(GouacheRelief, EveryRowLitAsThePlainLoop) {
    std::mt19937 gen(3083);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    for (int round = 0; round < 300; ++round) {
        const int w = pick(1, 70), strength = pick(0, 340);
        std::vector<uint16_t> above(w), below(w);
        std::vector<uint32_t> paint(w);
        for (int x = 0; x < w; ++x) {
            above[x] = static_cast<uint16_t>(pick(0, 3) == 0 ? pick(0, 3) : pick(0, 3000));
            below[x] = static_cast<uint16_t>(pick(0, 3) == 0 ? above[std::max(0, x - 2)] : pick(0, 3000));
            paint[x] = static_cast<uint32_t>(pick(0, 0x7FFFFFFF)) * 2u + static_cast<uint32_t>(pick(0, 1));
        }
        std::vector<uint32_t> expected = paint;
        PlainLight(above, below, strength, expected);
        LightGouacheSlopeRow(above.data(), below.data(), w, strength, paint.data());
        ASSERT_EQ(paint, expected) << "round " << round;
    }
}

} // namespace
} // namespace tq
