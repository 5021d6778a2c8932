// Where impressionist strokes are cut: the planned cut equals the exact walk on
// thousands of random strokes, cut or not; the block ranges that rule planning out.
#include "effects/oldpaint/impressionist_cuts.h"
#include "effects/oldpaint/op_impressionist.h"
#include "gfx/random.h"
#include "painter_test_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tq {
namespace {

using testing::BusyPicture;
using testing::FlatPicture;

ImpStroke RandomStroke(LcgRandom& rnd, int32_t w, int32_t h) {
    ImpStroke k;
    k.x0 = rnd.Next(w);
    k.y0 = rnd.Next(h);
    k.x1 = k.x0 + rnd.Next(121) - 60;  // may leave the picture
    k.y1 = k.y0 + rnd.Next(121) - 60;
    k.steps = int32_t(std::floor(std::hypot(double(k.x1 - k.x0), double(k.y1 - k.y0))));
    k.w = rnd.Next(46) + 1;
    k.wx2 = std::min(47, k.w * 143 / 100);
    k.wy2 = std::min(47, k.w * 143 / 100);
    switch (rnd.Next(3)) {
        case 0: k.R = k.G = k.B = rnd.Next(20); break;          // dark: the bright parts are bad
        case 1: k.R = 220, k.G = 20, k.B = 230; break;           // far from the green stripes
        default: k.R = rnd.Next(256), k.G = rnd.Next(256), k.B = rnd.Next(256); break;
    }
    k.r2 = std::min(2 * k.R, 255), k.g2 = std::min(2 * k.G, 255), k.b2 = std::min(2 * k.B, 255);
    k.RowBreak = rnd.Next(4) == 0;
    k.YLo = std::max(std::min(k.y0, k.y1) - k.wy2, 0);
    k.YHi = std::min(std::max(k.y0, k.y1) + k.wy2 - 1, h - 1);
    return k;
}

TEST(ImpressionistCuts, ThePlanEqualsTheWalkOnRandomStrokes) {
    OPImage src = BusyPicture(240, 180);
    OPImage dst = FlatPicture(240, 180, 255, 255, 255);
    LcgRandom rnd{12345};
    int cut = 0, whole = 0;
    for (int32_t t3 : {128, 200, 255}) {
        const ImpEnv e = MakeImpEnv(src, dst, t3);
        for (int i = 0; i < 1500; ++i) {
            ImpStroke planned = RandomStroke(rnd, src.W, src.H);
            ImpStroke walked = planned;
            const int32_t maxBad = rnd.Next(4) == 0 ? 0 : rnd.Next(400);
            const bool p = PlanCut(planned, e, maxBad);
            const bool f = FindCut(walked, e, maxBad);
            ASSERT_EQ(p, f) << "stroke " << i << " t3 " << t3;
            ASSERT_EQ(planned.CutJ, walked.CutJ) << "stroke " << i;
            if (f) {
                ASSERT_EQ(planned.CutY, walked.CutY) << "stroke " << i;
                ASSERT_EQ(planned.CutX, walked.CutX) << "stroke " << i;
                ASSERT_EQ(planned.CutX == kNoCut, planned.RowBreak);
            }
            (f ? cut : whole) += 1;
        }
    }
    EXPECT_GT(cut, 500);
    EXPECT_GT(whole, 500);
}

TEST(ImpressionistCuts, ARowBreakingStrokeIsCutAtTheEndOfTheRow) {
    // A black stroke over white: every covered pixel is bad (3 x 255 + 1 >= 500).
    OPImage src = FlatPicture(100, 60, 255, 255, 255);
    OPImage dst = FlatPicture(100, 60, 255, 255, 255);
    const ImpEnv e = MakeImpEnv(src, dst, 255);
    ImpStroke k;
    k.x0 = 20, k.y0 = 30, k.x1 = 60, k.y1 = 30, k.steps = 40, k.w = 10, k.wx2 = 14, k.wy2 = 14;
    k.YLo = 16, k.YHi = 43;
    ImpStroke inRow = k;
    ASSERT_TRUE(FindCut(inRow, e, 0));
    EXPECT_EQ(inRow.CutJ, 1);  // the first bad pixel of dab 1
    EXPECT_NE(inRow.CutX, kNoCut);
    k.RowBreak = true;
    ASSERT_TRUE(FindCut(k, e, 0));
    EXPECT_EQ(k.CutJ, 1);
    EXPECT_EQ(k.CutY, inRow.CutY);
    EXPECT_EQ(k.CutX, kNoCut);
    ImpStroke planned = k;
    ASSERT_TRUE(PlanCut(planned, e, 0));
    EXPECT_EQ(planned.CutY, k.CutY);
    EXPECT_EQ(planned.CutX, kNoCut);
}

TEST(ImpressionistCuts, BlockRangesRuleOutStrokesThatCannotGoBad) {
    OPImage src = FlatPicture(64, 48, 100, 100, 100);
    src.Row(40)[60 * 3] = 0;  // one dark pixel in block (3, 2)
    ImpBlocks blocks;
    blocks.Build(src);
    EXPECT_EQ(blocks.BX, 4);
    EXPECT_EQ(blocks.BY, 3);
    ImpStroke k;
    k.R = k.G = k.B = 100, k.r2 = k.g2 = k.b2 = 200;
    // Grey 100 against main 100 and border 200: 1 + 3 x 100 = 301 < 500.
    EXPECT_FALSE(blocks.MayBail(k, 0, 0, 63, 47));
    k.R = k.G = k.B = 250, k.r2 = k.g2 = k.b2 = 255;
    // Main 250 and border 255 against 100: 1 + 3 x 155 = 466; with the pixel of blue
    // 0, 1 + 255 + 155 + 155 = 566.
    EXPECT_FALSE(blocks.MayBail(k, 0, 0, 47, 47));
    EXPECT_TRUE(blocks.MayBail(k, 48, 32, 63, 47));
}

} // namespace
} // namespace tq
