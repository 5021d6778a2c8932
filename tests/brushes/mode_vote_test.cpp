/*
 * Checks how proposals from overlapping patches are merged into one colour and one source index
 * per hole pixel, and how each patch's weight is computed. The small cases place weighted
 * proposals around a single hole pixel, run the vote and compare colour and source with values
 * worked out by hand. A larger random level is voted in one band and again through the normal
 * entry under two thread limits, and the results must be identical.
 */
#include "brushes/mode_vote.h"

#include "gfx/parallel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace tq {
namespace {

// A level with one hole pixel q at its centre and proposals placed by hand.
struct VoteLevel {
    int w = 30, h = 30;
    PixelWords col;
    BytePlane hole;
    FillContext ctx;
    int q;
    // The initialisers rely on declaration order: `hole` takes its size from `col`. The pixel q is
    // index 15 * 30 + 15 = 465.
    VoteLevel() : col(size_t(w) * h, 0xFF101010u), hole(col.size(), 0), q(15 * w + 15) {
        hole[size_t(q)] = 1;
        ctx.w = w;
        ctx.h = h;
        ctx.n = w * h;
        // The context holds raw pointers into this object's vectors, so a copied VoteLevel would
        // still vote on the original's pixels.
        ctx.col = col.data();
        ctx.hole = hole.data();
        // -1 marks a patch centre without a proposal; Propose fills in single centres.
        ctx.nnf.assign(col.size(), -1);
        ctx.voteW.assign(col.size(), 0.0f);
    }
    // The patch centred at q + (dx, dy) proposes the colour of source pixel (sx, sy).
    void Propose(int dx, int dy, int sx, int sy, uint32_t colour, float weight) {
        const int c = q + dy * w + dx, s = sy * w + sx;
        // A match is stored for the patch centre, so it is shifted by the centre's offset from q.
        // Propose(1, 0, 6, 5, ...) has c = 466 and s = 156 and stores 157; q lies one left of c
        // and so maps back to 156.
        ctx.nnf[size_t(c)] = s + (c - q);
        ctx.voteW[size_t(c)] = weight;
        col[size_t(s)] = colour;
    }
};

// Takes b from 0 to 255; a larger value would spill into green.
uint32_t BlueWord(int b) { return 0xFF000000u | uint32_t(b); }

TEST(ModeVote, UncoveredHolePixelKeepsItsColour) {
    VoteLevel v;
    v.col[size_t(v.q)] = 0xFF123456u;
    std::vector<int> src;
    ModeVote(v.ctx, src);
    EXPECT_EQ(v.col[size_t(v.q)], 0xFF123456u);
    for (int s : src) EXPECT_EQ(s, -1);
}

TEST(ModeVote, FarProposalsLeaveTheWeightedMeanInPlace) {
    struct Case {
        float w0, w200;
        int expected;
    };
    // Blue 0 and 200: the weighted mean lies farther than sqrt(1200) from both, so the
    // shift stops at once and the proposal nearest the mean wins.
    const Case cases[] = {{1.0f, 2.0f, 200}, {2.0f, 1.0f, 0}};
    // With weights 1 and 2 the mean is 400 / 3 = 133.3, which is 66.7 from 200 and 133.3 from 0;
    // both exceed sqrt(1200), about 34.6. Swapped weights give 66.7, nearest 0.
    for (const Case& c : cases) {
        VoteLevel v;
        v.Propose(0, 0, 5, 5, BlueWord(0), c.w0);
        v.Propose(1, 0, 6, 5, BlueWord(200), c.w200);
        std::vector<int> src;
        ModeVote(v.ctx, src);
        EXPECT_EQ(int(v.col[size_t(v.q)] & 0xFF), c.expected);
        EXPECT_EQ(src[size_t(v.q)], c.expected == 200 ? 5 * v.w + 6 : 5 * v.w + 5);
    }
}

TEST(ModeVote, MeanShiftMovesToTheDensestCluster) {
    // Blue 90, 100, 110 (weight 1) and 160 (weight 2.5): the weighted mean 127.3 is
    // nearest 110, two shift steps move it to about 102.6, nearest 100.
    VoteLevel v;
    v.Propose(0, 0, 4, 4, BlueWord(90), 1.0f);
    v.Propose(1, 0, 5, 4, BlueWord(100), 1.0f);
    v.Propose(2, 0, 6, 4, BlueWord(110), 1.0f);
    // The heaviest single proposal, so choosing by weight alone would give 160, and choosing
    // nearest the first mean would give 110. Only the shift leads to 100.
    v.Propose(3, 0, 7, 4, BlueWord(160), 2.5f);
    std::vector<int> src;
    ModeVote(v.ctx, src);
    EXPECT_EQ(int(v.col[size_t(v.q)] & 0xFF), 100);
    EXPECT_EQ(src[size_t(v.q)], 4 * v.w + 5);
}

TEST(ModeVote, AlphaComesFromTheSource) {
    VoteLevel v;
    // Starts opaque, so the expected 0x7F shows that the alpha byte is taken over along with the
    // colour.
    v.col[size_t(v.q)] = 0xFFFFFFFFu;
    v.Propose(0, 0, 5, 5, 0x7F102030u, 1.0f);
    std::vector<int> src;
    ModeVote(v.ctx, src);
    EXPECT_EQ(v.col[size_t(v.q)], 0x7F102030u);
}

TEST(ModeVote, BandCountFollowsTheLevelSize) {
    SetCpuCountForTesting(2);
    EXPECT_EQ(VoteBandCount(19999), 1);
    EXPECT_EQ(VoteBandCount(20000), 1);
    EXPECT_EQ(VoteBandCount(40000), 2);
    // One band per 20000 pixels would make 500 here; the expected count is held at 8.
    EXPECT_EQ(VoteBandCount(10000000), 8);
    SetCpuCountForTesting(0);
}

TEST(ModeVote, BandsGiveTheSameResultAsOneLoop) {
    const int w = 300, h = 211;
    std::mt19937 rng(3);
    PixelWords col(size_t(w) * h);
    for (auto& c : col) c = rng();
    BytePlane hole(col.size(), 0);
    FillContext ctx;
    ctx.w = w, ctx.h = h, ctx.n = w * h;
    ctx.nnf.assign(col.size(), -1);
    ctx.voteW.assign(col.size(), 0.0f);
    for (int y = 20; y < 190; ++y)
        for (int x = 100; x < 140; ++x) hole[size_t(y) * w + x] = 1;
    // Reaches three pixels beyond the hole on each side, so hole pixels at the rim also get
    // proposals from patches centred outside it.
    for (int y = 17; y < 193; ++y)
        for (int x = 97; x < 143; ++x) {
            const size_t i = size_t(y) * w + x;
            // Matches lie in columns 5 to 84 and rows 5 to 154. Even three pixels further out they
            // stay inside the image and left of the hole, which starts at column 100.
            ctx.nnf[i] = int(5 + rng() % 150) * w + int(5 + rng() % 80);
            ctx.voteW[i] = float(rng() % 1000) / 1000.0f;
        }
    PixelWords plain = col;
    ctx.hole = hole.data();
    ctx.col = plain.data();
    std::vector<int> plainSrc;
    ModeVoteInBands(ctx, plainSrc, 1);
    for (int threads : {1, 8}) {
        SetThreadLimit(threads);
        // The vote writes into the colours it is given, so each run needs a fresh copy of the same
        // input.
        PixelWords banded = col;
        ctx.col = banded.data();
        std::vector<int> src;
        ModeVote(ctx, src);
        EXPECT_EQ(banded, plain) << threads;
        EXPECT_EQ(src, plainSrc) << threads;
    }
    SetThreadLimit(0);
}

TEST(VoteWeights, DepthAndCostLowerTheWeight) {
    FillContext ctx;
    ctx.w = 10, ctx.h = 1, ctx.n = 10;
    ctx.targets = {0, 1, 2, 3};
    ctx.dist = {0, 3, 6, 0, 0, 0, 0, 0, 0, 0};
    ctx.patchCost = {0, 0, 0, 40, 0, 0, 0, 0, 0, 0};
    ctx.voteW.assign(10, 0.0f);
    VoteWeights(ctx);  // upper quartile of {0, 0, 0, 40} is 40
    EXPECT_FLOAT_EQ(ctx.voteW[0], 1.0f);
    // The expected values fall by a factor of 1.3 for every 3 of distance: 3 gives 1 / 1.3, 6
    // gives 1 / 1.69.
    EXPECT_NEAR(ctx.voteW[1], 1.0 / 1.3, 1e-6);
    EXPECT_NEAR(ctx.voteW[2], 1.0 / (1.3 * 1.3), 1e-6);
    // Cost 40 over the quartile 40 is 1, hence e^-1, about 0.368.
    EXPECT_NEAR(ctx.voteW[3], std::exp(-1.0), 1e-6);
}

} // namespace
} // namespace tq
