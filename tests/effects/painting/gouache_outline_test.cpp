// A gouache blob's outline: the test with a bounded angle approximation against the
// test as stated, on every pixel around seeds with random rings of spokes.
#include "effects/painting/gouache_outline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace tq {
namespace {

// The stated test, written out.
bool PlainHolds(const std::vector<int>& len, int n, float step, int dx, int dy) {
    float a = std::atan2(static_cast<float>(dy), static_cast<float>(dx));
    if (a < 0) a += static_cast<float>(2 * M_PI);
    const float fk = a / step;
    int k = static_cast<int>(fk);
    if (k >= n) k = 0;
    const double r = len[k] + (fk - k) * (len[(k + 1) % n] - len[k]) + 0.5;
    return dx * dx + dy * dy <= r * r;
}

TEST(GouacheOutline, EveryPixelAsTheStatedTest) {
    std::mt19937 gen(3080);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    for (int round = 0; round < 40; ++round) {
        const int n = round < 4 ? (round == 0 ? 16 : round == 1 ? 64 : round == 2 ? 17 : 33) : pick(16, 64);
        const float step = static_cast<float>(2 * M_PI) / n;
        // Smooth rings, rings with jumps, and rings of one length.
        const int base = pick(2, round % 3 == 0 ? 40 : 160);
        std::vector<int> len(n);
        for (int k = 0; k < n; ++k) len[k] = round % 5 == 4 ? base : std::max(2, base + pick(-base / 2, base));
        const GouacheOutline outline(len, n, step);
        int maxR = 0;
        for (const int l : len) maxR = std::max(maxR, l + 1);
        int inside = 0;
        for (int dy = -maxR; dy <= maxR; ++dy)
            for (int dx = -maxR; dx <= maxR; ++dx) {
                const bool expected = PlainHolds(len, n, step, dx, dy);
                ASSERT_EQ(outline.HoldsExactly(dx, dy), expected) << round << ": " << dx << "," << dy;
                ASSERT_EQ(outline.Holds(dx, dy), expected) << round << ": " << dx << "," << dy;
                inside += expected;
            }
        EXPECT_GT(inside, 0);
        // Whole rows and pieces of rows of every length, in the row forms.
        for (int dy = -maxR; dy <= maxR; ++dy) {
            const int dx0 = pick(-maxR - 3, 2), dx1 = dx0 + pick(0, 2 * maxR + 4);
            std::vector<uint8_t> row(static_cast<size_t>(dx1 - dx0 + 1) + 8, 7), plainRow = row;
            outline.HoldsRow(dy, dx0, dx1, row.data());
            outline.HoldsRowPlain(dy, dx0, dx1, plainRow.data());
            for (int dx = dx0; dx <= dx1; ++dx)
                ASSERT_EQ(row[dx - dx0], PlainHolds(len, n, step, dx, dy) ? 1 : 0) << round << ": " << dx << "," << dy;
            ASSERT_EQ(row, plainRow) << round << ": row " << dy << " from " << dx0;
        }
    }
}

} // namespace
} // namespace tq
