#include "effects/painting/gouache_band_cuts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace tq {
namespace {

struct CutCase {
    std::vector<int64_t> work;
    int y0, bands;
    std::vector<int> first;
};

TEST(GouacheBandCuts, CutsAsWorkedByHand) {
    const CutCase cases[] = {
        // Even work: even bands.
        {{1, 1, 1, 1}, 10, 2, {10, 12, 14}},
        // All the work in one row: the first band ends after it, the second is idle.
        {{0, 0, 10, 0, 0}, 0, 2, {0, 3, 5}},
        // Heavy middle rows: 4 and 8 of the 12 lie above rows 3 and 4.
        {{1, 1, 4, 4, 1, 1}, 0, 3, {0, 3, 4, 6}},
        // More bands than rows: some bands are empty.
        {{5, 5}, 7, 4, {7, 8, 8, 9, 9}},
        // No work: every row in one band.
        {{0, 0, 0}, 0, 2, {0, 0, 3}},
        // One band.
        {{3, 1, 2}, 4, 1, {4, 7}},
    };
    for (const CutCase& c : cases) {
        std::vector<int> first;
        CutRowsIntoBandsOfEqualWork(c.work.data(), static_cast<int>(c.work.size()), c.y0, c.bands, first);
        EXPECT_EQ(first, c.first) << "rows " << c.work.size() << ", bands " << c.bands;
    }
}

// Random row work against the stated rule, written as a plain search per band, and
// the share each band may hold.
TEST(GouacheBandCuts, RandomWorkFollowsTheRuleAndEvensTheBandsOut) {
    std::mt19937 gen(308);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    for (int trial = 0; trial < 400; ++trial) {
        const int rows = pick(1, 300), bands = pick(1, 40), y0 = pick(0, 1000);
        std::vector<int64_t> work(rows);
        const int kind = trial % 3;
        for (int r = 0; r < rows; ++r)
            work[r] = kind == 0 ? pick(0, 1000) : kind == 1 ? (pick(0, 9) == 0 ? pick(0, 100000) : 0)
                                                            : 1000 - std::abs(2 * r - rows) * 1000 / rows;
        std::vector<int> first;
        CutRowsIntoBandsOfEqualWork(work.data(), rows, y0, bands, first);
        ASSERT_EQ(first.size(), static_cast<size_t>(bands) + 1);
        int64_t total = 0, widest = 0;
        for (const int64_t v : work) {
            total += v;
            widest = std::max(widest, v);
        }
        EXPECT_EQ(first[0], y0);
        EXPECT_EQ(first[bands], y0 + rows);
        for (int b = 1; b < bands; ++b) {
            // The first row before which at least b / bands of the work lies.
            int64_t before = 0;
            int expected = rows;
            for (int r = 0; r <= rows; ++r) {
                if (before * bands >= total * b) {
                    expected = r;
                    break;
                }
                if (r < rows) before += work[r];
            }
            EXPECT_EQ(first[b], y0 + expected) << "trial " << trial << ", band " << b;
        }
        for (int b = 0; b < bands; ++b) {
            ASSERT_LE(first[b], first[b + 1]);
            int64_t held = 0;
            for (int y = first[b]; y < first[b + 1]; ++y) held += work[y - y0];
            EXPECT_LE(held * bands, total + widest * bands) << "trial " << trial << ", band " << b;
        }
    }
}

} // namespace
} // namespace tq
