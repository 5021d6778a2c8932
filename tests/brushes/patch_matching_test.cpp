#include "brushes/patch_matching.h"

#include <gtest/gtest.h>

#include <climits>

namespace tq {
namespace {

// A 40 x 40 level of flat grey with a target at (20, 20), an isotropic axis and no
// guidance maps; donors are marked by the test.
struct MatchLevel {
    int w = 40, h = 40;
    PixelWords col;
    BytePlane hole, excluded;
    FillContext ctx;
    int t = 20 * 40 + 20;
    MatchLevel() : col(size_t(w) * h, 0xFF808080u), hole(col.size(), 0), excluded(col.size(), 0) {
        ctx.levels.resize(1);
        ctx.w = w, ctx.h = h, ctx.n = w * h;
        ctx.col = col.data();
        ctx.hole = hole.data();
        ctx.excluded = excluded.data();
        ctx.donor.assign(col.size(), 0);
        ctx.nnf.assign(col.size(), -1);
        ctx.rarePen.assign(col.size(), 0);
        ctx.depthW.assign(col.size(), 0);
        ctx.segMap.assign(col.size(), 0);
        ctx.axes.Fill(w, h, BoundaryAxis{1, 0, 1});
        ctx.patchCost.assign(col.size(), 0);
        ctx.searchR = 14;
        ctx.extR = 42;
        ctx.distScale = 20.0f;
        ctx.labelWeight = 0;
        ctx.seed = kFillSeed;
        hole[size_t(t)] = 1;
    }
    int At(int x, int y) const { return y * w + x; }
};

TEST(FillRandom, XorshiftStatesFromTheSeed) {
    FillContext ctx;
    ctx.seed = kFillSeed;
    const uint32_t states[] = {0x2B1F4D63u, 0x94DACB7Au, 0x7B0859A0u};
    for (uint32_t s : states) {
        const uint32_t r = RandomBelow(ctx, 1000);
        EXPECT_EQ(ctx.seed, s);
        EXPECT_EQ(r, s % 1000);
    }
}

TEST(LabelCost, UndecidedSourceOnAHalfwayTarget) {
    FillContext ctx;
    ctx.levels.resize(1);
    ctx.levels[0].p0 = {128, 255, 0};
    ctx.levels[0].lab = {255, 0, 1};
    ctx.labelWeight = 300;
    struct Case {
        int src, tgt, cost;
    };
    const Case cases[] = {
        {0, 0, 148},  // (127 x 300) shr 8
        {1, 1, 0},    // class 0 on a class-0 target
        {2, 1, 298},  // class 1 on a class-0 target: (255 x 300) shr 8
        {1, 2, 298},
        {2, 2, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(LabelCost(ctx, c.src, c.tgt), c.cost) << c.src << "," << c.tgt;
    ctx.levels[0].p0.clear();
    EXPECT_EQ(LabelCost(ctx, 0, 0), 0);
}

TEST(SourcePrior, DistanceAxisAndLine) {
    MatchLevel m;
    SetTarget(m.ctx, m.t);
    EXPECT_EQ(SourcePrior(m.ctx, m.At(23, 24)), 100);  // 5 pixels x 20
    m.ctx.axes.Ref(m.t) = BoundaryAxis{1, 0, 2};
    SetTarget(m.ctx, m.t);
    EXPECT_EQ(SourcePrior(m.ctx, m.At(23, 24)), 144);  // sqrt(6^2 + 4^2) x 20 = 144.2
    EXPECT_EQ(SourcePrior(m.ctx, m.At(20, 35)), kOutOfReach);  // 15 > 14 across
    m.ctx.segs = {{0, 20, 39, 20, 1, 0}};
    m.ctx.segMap[size_t(m.t)] = 1;
    SetTarget(m.ctx, m.t);
    EXPECT_EQ(SourcePrior(m.ctx, m.At(20, 22)), 40 + 750);  // (2 - 0.75) x 600 across the line
    EXPECT_EQ(SourcePrior(m.ctx, m.At(20, 35)), 300 + 8550);  // within ExtR near a line
}

TEST(TryCandidate, EqualCostsKeepTheEarlier) {
    for (bool leftFirst : {true, false}) {
        MatchLevel m;
        const int left = m.At(15, 20), right = m.At(25, 20);
        m.ctx.donor[size_t(left)] = m.ctx.donor[size_t(right)] = 1;
        m.ctx.target = m.t;
        SetTarget(m.ctx, m.t);
        m.ctx.bestCost = INT_MAX;
        TryCandidate(m.ctx, leftFirst ? left : right);
        TryCandidate(m.ctx, leftFirst ? right : left);
        EXPECT_EQ(m.ctx.bestPos, leftFirst ? left : right);
        EXPECT_EQ(m.ctx.bestCost, 100);
        EXPECT_EQ(m.ctx.bestPatch, 0);
    }
}

TEST(TryCandidate, SourceOutOfReachIsKeptUntilBeaten) {
    MatchLevel m;
    const int far = m.At(20, 36), near = m.At(22, 20);
    m.ctx.donor[size_t(far)] = m.ctx.donor[size_t(near)] = 1;
    m.col[size_t(m.At(22, 22))] = 0xFF000000u;  // in the target's patch and in the near source's
    m.ctx.target = m.t;
    SetTarget(m.ctx, m.t);
    m.ctx.bestCost = INT_MAX;
    TryCandidate(m.ctx, far);
    EXPECT_EQ(m.ctx.bestPos, far);
    EXPECT_EQ(m.ctx.bestCost, kOutOfReach + 3 * 0x80);  // the prior plus one mismatched pixel
    TryCandidate(m.ctx, near);
    EXPECT_EQ(m.ctx.bestPos, near);
    EXPECT_EQ(m.ctx.bestPatch, 2 * 3 * 0x80);  // the black pixel meets grey twice
    TryCandidate(m.ctx, m.At(5, 5));  // not a donor
    EXPECT_EQ(m.ctx.bestPos, near);
}

TEST(SearchPass, RandomSearchHalvesTheRadius) {
    // One target, no line: the pass draws two numbers per radius 14, 7, 3, 1.
    MatchLevel m;
    m.ctx.targets = {m.t};
    m.ctx.donor[size_t(m.At(10, 10))] = 1;
    m.ctx.nnf[size_t(m.t)] = m.At(10, 10);
    SearchPass(m.ctx, 0);
    FillContext replay;
    replay.seed = kFillSeed;
    const uint32_t radii[] = {14, 7, 3, 1};
    for (uint32_t r : radii) {
        RandomBelow(replay, 2 * r + 1);
        RandomBelow(replay, 2 * r + 1);
    }
    EXPECT_EQ(m.ctx.seed, replay.seed);
}

TEST(SearchPass, PropagationFindsTheShiftedNeighbour) {
    // Targets on a row copy from a matching row: once the first finds its source,
    // propagation hands the next target the source one pixel on.
    MatchLevel m;
    for (int x = 0; x < m.w; ++x) {
        m.col[size_t(m.At(x, 10))] = 0xFF000000u | uint32_t(x * 6);
        m.col[size_t(m.At(x, 20))] = 0xFF000000u | uint32_t(x * 6);
    }
    for (int y = 3; y <= 36; ++y)
        for (int x = 3; x <= 36; ++x)
            if (std::abs(y - 20) > 3) m.ctx.donor[size_t(m.At(x, y))] = 1;
    m.ctx.searchR = 20;
    for (int x = 10; x < 14; ++x) {
        m.ctx.targets.push_back(m.At(x, 20));
        m.ctx.nnf[size_t(m.At(x, 20))] = m.At(30, 30);
    }
    m.ctx.nnf[size_t(m.At(10, 20))] = m.At(10, 10);
    SearchPass(m.ctx, 0);
    for (int x = 10; x < 14; ++x) EXPECT_EQ(m.ctx.nnf[size_t(m.At(x, 20))], m.At(x, 10)) << x;
}

} // namespace
} // namespace tq
