/*
 * Checks SolvePoisson, which relaxes the masked pixels of three float planes in place, and the
 * seam correction for pixels copied from different sources. The first two tests use all-zero
 * planes and look only at the list of grids the solver reports, while the third checks solved
 * values. The seam tests give each hole pixel the index of its source, with -1 outside the hole,
 * and look at how the colours change.
 */
#include "brushes/poisson_solver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace tq {
namespace {

TEST(PoissonSolver, SmallSizeRelaxesFortyTimesOnTheFullGrid) {
    const int w = 100, h = 100;
    std::vector<uint8_t> mask(size_t(w) * h, 0);
    for (int y = 40; y < 60; ++y)
        for (int x = 40; x < 60; ++x) mask[size_t(y) * w + x] = 1;
    PlaneSet g = ZeroPlanes(mask.size()), u = ZeroPlanes(mask.size());
    std::vector<PoissonGrid> grids;
    SolvePoisson(mask.data(), w, h, g, g, u, 6, &grids);
    ASSERT_EQ(grids.size(), 1u);
    EXPECT_EQ(grids[0].w, 100);
    EXPECT_EQ(grids[0].sweeps, 40);
    EXPECT_NEAR(grids[0].omega, 1.39f, 0.01f);
    // The 7 is one more than the width 6 passed in: sin(pi / 7) is about 0.434, and 2 / 1.434 is
    // about 1.39.
    EXPECT_FLOAT_EQ(grids[0].omega, float(2.0 / (1.0 + std::sin(M_PI / 7.0))));
}

TEST(PoissonSolver, LargeSizeRecursesToCoarserGrids) {
    const int w = 100, h = 100;
    std::vector<uint8_t> mask(size_t(w) * h, 0);
    for (int y = 30; y < 70; ++y)
        for (int x = 30; x < 70; ++x) mask[size_t(y) * w + x] = 1;
    PlaneSet g = ZeroPlanes(mask.size()), u = ZeroPlanes(mask.size());
    std::vector<PoissonGrid> grids;
    SolvePoisson(mask.data(), w, h, g, g, u, 40, &grids);
    struct Expected {
        int w, f, sweeps;
    };
    // Grids are listed from coarsest to finest. Sizes halve rounding up, 100, 50, 25, 13, while f
    // halves from 40 to 5. Only the coarsest grid gets 40 sweeps.
    const Expected expected[] = {{13, 5, 40}, {25, 10, 12}, {50, 20, 12}, {100, 40, 12}};
    // Must stop the test on a mismatch, since the loop indexes four entries.
    ASSERT_EQ(grids.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(grids[i].w, expected[i].w);
        // The grids are square, so the expected width serves for the height too.
        EXPECT_EQ(grids[i].h, expected[i].w);
        EXPECT_EQ(grids[i].f, expected[i].f);
        EXPECT_EQ(grids[i].sweeps, expected[i].sweeps);
    }
    // A finer grid uses a flat 1.5; the formula from the small case would give about 1.56 for f =
    // 10.
    EXPECT_FLOAT_EQ(grids[1].omega, 1.5f);
}

TEST(PoissonSolver, ZeroGradientsInterpolateBetweenFixedValues) {
    // A strip fixed at 0 on the left and 90 on the right: the masked middle becomes a
    // monotone ramp between them.
    const int w = 12, h = 3;
    std::vector<uint8_t> mask(size_t(w) * h, 0);
    PlaneSet g = ZeroPlanes(mask.size()), u = ZeroPlanes(mask.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            if (x >= 1 && x <= w - 2 && y == 1) mask[i] = 1;
            // The unmasked rows above and below hold the same ramp, so the straight line is the
            // exact solution for the middle row. At x = 5 it is 450 / 11, about 40.9.
            for (int k = 0; k < 3; ++k) u[k][i] = x == w - 1 ? 90.0f : (x == 0 ? 0.0f : float(x) * 90.0f / float(w - 1));
        }
    // Wipes the masked row of plane 0 so that the solver has to rebuild it; the other two planes
    // already start at the solution.
    for (int x = 1; x <= w - 2; ++x) u[0][size_t(w) + x] = 0.0f;
    SolvePoisson(mask.data(), w, h, g, g, u, 4);
    for (int x = 1; x <= w - 2; ++x) EXPECT_NEAR(u[0][size_t(w) + x], float(x) * 90.0f / float(w - 1), 1.0f) << x;
}

TEST(SeamCorrection, JumpWeightsFullHalfNone) {
    // Between 16 and 48 the weight falls linearly as (48 - v) / 32, so 40 gives 8 / 32 = 0.25.
    const std::pair<float, float> cases[] = {{0.0f, 1.0f}, {16.0f, 1.0f}, {32.0f, 0.5f}, {40.0f, 0.25f}, {48.0f, 0.0f}, {90.0f, 0.0f}};
    for (const auto& [v, wt] : cases) EXPECT_FLOAT_EQ(SeamJumpWeight(v), wt) << v;
}

TEST(SeamCorrection, OneContiguousSourceGetsNoCorrection) {
    const int w = 40, h = 30;
    // A fixed seed keeps the noise the same in every run.
    std::mt19937 rng(7);
    std::vector<uint32_t> col(size_t(w) * h);
    for (auto& c : col) c = 0xFF000000u | (rng() & 0xFFFFFFu);
    std::vector<uint8_t> hole(col.size(), 0);
    std::vector<int> src(col.size(), -1);
    for (int y = 10; y < 20; ++y)
        for (int x = 12; x < 28; ++x) {
            const size_t i = size_t(y) * w + x;
            hole[i] = 1;
            src[i] = int(i);  // every neighbour pair copied from neighbouring sources
        }
    const std::vector<uint32_t> before = col;
    SeamCorrection(col.data(), hole.data(), w, h, 10, src);
    EXPECT_EQ(col, before);
}

TEST(SeamCorrection, SmallJumpBetweenSourcesIsSmoothedAway) {
    // Flat grey 100 around the hole; the hole's right half was copied from a region 12
    // brighter. The correction pulls the right half back towards 100.
    const int w = 60, h = 40;
    std::vector<uint32_t> col(size_t(w) * h);
    std::vector<uint8_t> hole(col.size(), 0);
    std::vector<int> src(col.size(), -1);
    auto grey = [](int v) { return 0xFF000000u | uint32_t(v) << 16 | uint32_t(v) << 8 | uint32_t(v); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) col[size_t(y) * w + x] = grey(x >= 50 ? 112 : 100);
    for (int y = 15; y < 25; ++y)
        for (int x = 20; x < 30; ++x) {
            const size_t i = size_t(y) * w + x;
            hole[i] = 1;
            // Columns 20 to 24 read from 5 to 9, and columns 25 to 29 from 52 to 56. Both ranges
            // lie outside the hole, so no source is overwritten during the copying.
            src[i] = x < 25 ? int(i) - 15 : y * w + (x + 27);  // left half: grey 100; right half: 112
            col[i] = col[size_t(src[i])];
        }
    SeamCorrection(col.data(), hole.data(), w, h, 10, src);
    const int corrected = int(col[size_t(20) * w + 28] & 0xFF);
    EXPECT_LT(corrected, 112);
    // The lower bound leaves one grey step below the surrounding 100.
    EXPECT_GE(corrected, 99);
    EXPECT_EQ(col[size_t(20) * w + 28] >> 24, 0xFFu);
}

} // namespace
} // namespace tq
