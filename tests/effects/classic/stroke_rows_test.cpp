// The footprint of a stroke and its paint rows.
#include "effects/classic/paint_rows.h"
#include "effects/classic/painter.h"
#include "effects/classic/stroke_evaluation.h"
#include "stroke_test_support.h"
#include "team_pin.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tq;
using namespace tq::classic;

namespace {

size_t BoxIndex(const Painter& p, int x, int y) { return size_t(y - p.BY0) * p.BW + size_t(x - p.BX0); }

} // namespace

TEST(StrokeFootprint, OnePointIsADiscOfReach) {
    ThreadLimitPin pin(1);
    auto p = StrokePainter(FlatPicture(80, 60, 0x808080), CPStylePreset("oil"));
    const PointF at{30.3f, 20.7f};
    ASSERT_TRUE(StrokeEvaluation(*p).EvalStroke({at}, 4, 0.5f, 0.5f, 0.5f, false, 1));  // Reach = 1.5 * 4 + 2 = 8
    EXPECT_EQ(p->BX0, 22);  // floor(30.3 - 8)
    EXPECT_EQ(p->BY0, 12);
    EXPECT_EQ(p->BW, 39 - 22 + 1);  // ceil(38.3) = 39
    int claimed = 0;
    for (int y = p->BY0; y < p->BY0 + p->BH; ++y)
        for (int x = p->BX0; x < p->BX0 + p->BW; ++x) {
            const float dx = float(x) + 0.5f - at.X, dy = float(y) + 0.5f - at.Y;
            const float d = std::sqrt(dx * dx + dy * dy);
            const size_t i = BoxIndex(*p, x, y);
            const bool mine = p->SMark[i] == p->Stamp;
            // The centre line is 0.01 pixel long: the disc is exact to that.
            if (d <= 7.98f) EXPECT_TRUE(mine) << x << "," << y;
            if (d > 8.02f) EXPECT_FALSE(mine) << x << "," << y;
            if (!mine) continue;
            ++claimed;
            EXPECT_GE(x, p->RowL[size_t(y - p->BY0)]);
            EXPECT_LE(x, p->RowR[size_t(y - p->BY0)]);
            EXPECT_GE(p->SU[i], -8.02f);
            EXPECT_LE(p->SU[i], 8.03f);
        }
    EXPECT_NEAR(claimed, 3.14159 * 64, 12);
}

TEST(StrokeFootprint, NearerSegmentKeepsThePixelTheEarlierOnATie) {
    ThreadLimitPin pin(1);
    auto p = StrokePainter(FlatPicture(80, 60, 0x808080), CPStylePreset("oil"));
    // There and back along the same line: every pixel is as near to both segments;
    // the first keeps it. (15, 10): along 5.5 on the first segment, 4.5 + 10 on the
    // second.
    ASSERT_TRUE(StrokeEvaluation(*p).EvalStroke({{10, 10}, {20, 10}, {10, 10}}, 4, 0.5f, 0.5f, 0.5f, false, 1));
    size_t i = BoxIndex(*p, 15, 10);
    EXPECT_EQ(p->SMark[i], p->Stamp);
    EXPECT_FLOAT_EQ(p->SU[i], 5.5f);
    EXPECT_FLOAT_EQ(p->SV[i], 0.5f);
    EXPECT_FLOAT_EQ(p->SDist[i], 0.5f);
    // A corner: (19, 14) is 4.5 from the first segment and 0.5 from the second, which
    // keeps it (arc length 10 + 4.5); (14, 11) stays with the first.
    ASSERT_TRUE(StrokeEvaluation(*p).EvalStroke({{10, 10}, {20, 10}, {20, 20}}, 4, 0.5f, 0.5f, 0.5f, false, 1));
    i = BoxIndex(*p, 19, 14);
    EXPECT_FLOAT_EQ(p->SU[i], 14.5f);
    EXPECT_FLOAT_EQ(p->SV[i], 0.5f);
    EXPECT_FLOAT_EQ(p->SDist[i], 0.5f);
    i = BoxIndex(*p, 14, 11);
    EXPECT_FLOAT_EQ(p->SU[i], 4.5f);
    EXPECT_FLOAT_EQ(p->SV[i], 1.5f);
    // Past the stroke's start the along coordinate runs below 0: (7, 10).
    i = BoxIndex(*p, 7, 10);
    EXPECT_FLOAT_EQ(p->SU[i], -2.5f);
}

TEST(StrokeFootprint, TeamGivesThePlainFootprint) {
    std::vector<float> plain;
    for (int limit : {1, 8}) {
        ThreadLimitPin pin(limit);
        auto p = StrokePainter(ClassicPhoto("coffee.png", 320, 240), CPStylePreset("oil"));
        ASSERT_TRUE(StrokeEvaluation(*p).EvalStroke(BentLine(40, 200, 280, 40, 50), 14, 0.5f, 0.5f, 0.5f, false, 1));
        ASSERT_GE(p->BW * p->BH, 1500);
        std::vector<float> all;
        for (int y = 0; y < p->BH; ++y) {
            all.push_back(float(p->RowL[size_t(y)]));
            all.push_back(float(p->RowR[size_t(y)]));
            for (int x = p->RowL[size_t(y)]; x <= p->RowR[size_t(y)]; ++x) {
                const size_t i = size_t(y) * p->BW + size_t(x - p->BX0);
                all.push_back(p->SMark[i] == p->Stamp ? p->SU[i] + 1000 * p->SV[i] : -1e9f);
            }
        }
        if (plain.empty()) plain = all;
        else EXPECT_EQ(plain, all);
    }
}

namespace {

// One box row of 8 pixels on a flat painter with one tuft laying full paint over
// 10 knots a pixel apart: the pixels' along coordinates decide what is painted.
struct RowBench {
    std::unique_ptr<Painter> p;
    StrokeLay lay;

    explicit RowBench(bool check) {
        p = StrokePainter(FlatPicture(40, 20, 0x808080), CPStylePreset("oil"));
        Painter& q = *p;
        q.BX0 = 4, q.BY0 = 5, q.BW = 8, q.BH = 1;
        q.RowL = {4};
        q.RowR = {11};
        q.Stamp = 7;
        q.SMark.assign(8, 7);
        for (std::vector<float>* v : {&q.SDist, &q.SU, &q.SV, &q.SR, &q.SG, &q.SB, &q.SEo, &q.SEn, &q.SAl, &q.SA, &q.SCv,
                                      &q.STmp, &q.SGr, &q.SHt, &q.SAh, &q.SRim, &q.SVis})
            v->assign(8, 0.0f);
        const int nu = 10;
        for (std::vector<float>* v : {&q.KPos, &q.KLip}) v->assign(nu, 0.0f);
        for (std::vector<float>* v : {&q.KDep, &q.KSpl, &q.TShade}) v->assign(nu, 1.0f);
        for (std::vector<float>* v : {&q.KIL, &q.KIR}) v->assign(nu, 0.01f);
        for (std::vector<float>* v : {&q.KR, &q.KG, &q.KB}) v->assign(nu, 0.25f);
        q.LandU.assign(2, -1e4f);
        q.Grain = std::make_shared<FloatPlane>(size_t(512) * 512, 0.5f);
        lay.X0 = 4, lay.Y0 = 5, lay.NU = nu, lay.NTu = 1, lay.LandOff = 0, lay.Kind = 0, lay.Check = check;
        lay.Rad = 10, lay.UMin = 0, lay.InvDU = 1, lay.DU = 1, lay.Reach = 100, lay.RampU = 1, lay.Sig = 0.2f;
        lay.HdLoad = 40, lay.Op = 1, lay.ThickMul = 1, lay.PaintK = 0.5f, lay.PaintS = 1, lay.PaintSU = 1;
        lay.EdgeW = 1.5f, lay.InvEdgeW = 1 / 1.5f, lay.LandL = 20;
        // Along coordinates of the eight pixels.
        q.SU = {-0.001f, 0.0f, 4.5f, 8.998f, 8.999f, 8.9995f, 9.0f, 20.0f};
    }
};

} // namespace

TEST(StrokeRows, LastKnotPositionIsPaintedBeyondIsNot) {
    ThreadLimitPin pin(1);
    RowBench b(false);
    PaintRows(*b.p).LayRows(b.lay, 0, 0);
    // s = (u - UMin) / DU: painted for 0 <= s <= NU - 1.001 = 8.999.
    const bool painted[8] = {false, true, true, true, true, false, false, false};
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(b.p->SA[size_t(x)] > 0, painted[x]) << x;
        if (!painted[x]) continue;
        EXPECT_FLOAT_EQ(b.p->SA[size_t(x)], 1.0f);
        EXPECT_EQ(b.p->SCv[size_t(x)], b.p->SA[size_t(x)]);
        EXPECT_GE(b.p->SHt[size_t(x)], 0.0f);  // finished at once without a check
    }
}

TEST(StrokeRows, DeferredPixelsAreCompletedByTheFinishingPass) {
    ThreadLimitPin pin(1);
    RowBench plain(false), checked(true);
    PaintRows(*plain.p).LayRows(plain.lay, 0, 0);
    PaintRows(*checked.p).LayRows(checked.lay, 0, 0);
    // Heavy paint (40 x depth 1 x 0.4545 > 6.01): deferred, height holding -depth.
    for (int x : {1, 2, 3, 4}) {
        EXPECT_EQ(checked.p->SHt[size_t(x)], -1.0f) << x;
        EXPECT_EQ(checked.p->SA[size_t(x)], plain.p->SA[size_t(x)]);
        EXPECT_FLOAT_EQ(checked.p->SAl[size_t(x)], checked.p->SA[size_t(x)]);  // hiding alpha = alpha
    }
    PaintRows(*checked.p).FinishRows(checked.lay, 0, 0);
    for (int x = 0; x < 8; ++x) {
        const size_t i = size_t(x);
        if (!(plain.p->SA[i] > 0)) continue;
        EXPECT_EQ(checked.p->SHt[i], plain.p->SHt[i]) << x;
        EXPECT_EQ(checked.p->SR[i], plain.p->SR[i]) << x;
        EXPECT_EQ(checked.p->SB[i], plain.p->SB[i]) << x;
        EXPECT_EQ(checked.p->SGr[i], plain.p->SGr[i]) << x;
        // 0.7 x Thickness x min(depth, 1.8) x min(1, 1.25 depth) x alpha x Op.
        EXPECT_FLOAT_EQ(checked.p->SHt[i], 0.7f * checked.p->St.Thickness);
    }
}

TEST(StrokeRows, TeamGivesThePlainRows) {
    std::vector<float> plain;
    for (int limit : {1, 8}) {
        ThreadLimitPin pin(limit);
        auto p = StrokePainter(ClassicPhoto("coffee.png", 320, 240), CPStylePreset("oil"));
        p->TestR = 0.5f, p->TestG = 0.4f, p->TestB = 0.3f;
        StrokeEvaluation(*p).EvalStroke(BentLine(40, 200, 280, 40, 50), 14, 0.5f, 0.4f, 0.3f, true, 1);  // kept or not
        EXPECT_EQ(p->RowsOnTeam(), limit > 1);
        std::vector<float> all;
        for (int y = 0; y < p->BH; ++y)
            for (int x = p->RowL[size_t(y)]; x <= p->RowR[size_t(y)]; ++x) {
                const size_t i = size_t(y) * p->BW + size_t(x - p->BX0);
                all.push_back(p->SA[i]);
                if (p->SA[i] > 0) all.insert(all.end(), {p->SR[i], p->SHt[i], p->SEn[i]});
            }
        if (plain.empty()) plain = all;
        else EXPECT_EQ(plain, all);
    }
}
