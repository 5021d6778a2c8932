// Tracing, the quick gain test, the acceptance test and the stroke counters.
#include "effects/classic/painter.h"
#include "effects/classic/stroke_acceptance.h"
#include "effects/classic/stroke_evaluation.h"
#include "stroke_test_support.h"
#include "team_pin.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tq;
using namespace tq::classic;

TEST(StrokeEvaluation, GainAndAcceptanceBounds) {
    EXPECT_FALSE(StrokeSkipped(-0.01f));
    EXPECT_TRUE(StrokeSkipped(-0.0101f));
    EXPECT_FALSE(StrokeSkipped(0.0f));
    struct Case {
        double eo, en, al;
        float quality;
        bool kept;
    };
    // Margin 0.004 x quality x alpha sum: 0.004 x 250 x 1 = 1.
    const Case cases[] = {{2.0, 1.0, 1.0, 250, true},      {2.0, 1.0000001, 1.0, 250, false},
                          {2.0, 0.5, 1.0, 250, true},      {1.0, 1.0, 0.0, 1, true},
                          {1.0, 1.0000001, 0.0, 1, false}, {0.0, 0.0, 5.0, 0, true}};
    for (const Case& c : cases) EXPECT_EQ(StrokeAccepted(c.eo, c.en, c.al, c.quality), c.kept) << c.en;
}

TEST(StrokeEvaluation, JoinReach) {
    // Straight on: no turn, the miter term is 0, plus 1.5.
    EXPECT_FLOAT_EQ(JoinReach({0, 0}, {1, 0}, {2, 0}, 8), 1.5f);
    // A right angle: sqrt(1 / (1 + 1e-6)) x 8 just below 8, plus 1.5.
    EXPECT_NEAR(JoinReach({0, 0}, {1, 0}, {1, 1}, 8), 9.5f, 1e-4);
    // Turning back: held to the reach.
    EXPECT_FLOAT_EQ(JoinReach({0, 0}, {1, 0}, {0, 0}, 8), 9.5f);
    // A point repeated: the reach itself.
    EXPECT_FLOAT_EQ(JoinReach({1, 0}, {1, 0}, {2, 0}, 8), 8.0f);
}

TEST(StrokeEvaluation, CountersOfKeptRejectedAndSkippedStrokes) {
    ThreadLimitPin pin(1);
    CPStyle style = CPStylePreset("oil");
    style.GroundR = style.GroundG = style.GroundB = 128 / 255.0f;  // the canvas is the picture already
    style.Underpaint = 0;
    auto p = StrokePainter(FlatPicture(200, 120, 0x808080), style);
    p->BareW = 0;
    const Polyline line = BentLine(40, 60, 160, 60, 0);
    // Checked, tested in a far colour: every pixel's error grows; rejected.
    p->TestR = 1, p->TestG = 0, p->TestB = 1;
    EXPECT_FALSE(StrokeEvaluation(*p).EvalStroke(line, 8, 1, 0, 1, true, 1));
    EXPECT_EQ(p->NTried, 1);
    EXPECT_EQ(p->NLaid, 0);
    const int64_t box = p->NBox;
    int64_t spans = 0;
    for (int y = 0; y < p->BH; ++y)
        if (p->RowR[size_t(y)] >= p->RowL[size_t(y)]) spans += p->RowR[size_t(y)] - p->RowL[size_t(y)] + 1;
    EXPECT_EQ(box, spans);
    EXPECT_GT(box, 0);
    EXPECT_TRUE(std::all_of(p->Cov->begin(), p->Cov->end(), [](float v) { return v == 0; }));
    // The same stroke unchecked is laid whatever it does.
    EXPECT_TRUE(StrokeEvaluation(*p).EvalStroke(line, 8, 1, 0, 1, false, 1));
    EXPECT_EQ(p->NLaid, 1);
    EXPECT_EQ(p->NBox, 2 * box);
    // Queued and checked in the far colour: the quick gain skips it.
    StrokeCall c;
    c.PX = 100, c.PY = 60, c.Wf = 8, c.R = 1, c.B = 1, c.TestR = 1, c.TestB = 1, c.Check = true, c.HasTwo = true;
    EXPECT_FALSE(StrokeEvaluation(*p).RunStroke(c));
    EXPECT_EQ(p->NSkipped, 1);
    EXPECT_EQ(p->NTried, 2);
    EXPECT_FALSE(p->HasTwo);
    // Unchecked it is never skipped.
    c.Check = false;
    EXPECT_TRUE(StrokeEvaluation(*p).RunStroke(c));
    EXPECT_EQ(p->NSkipped, 1);
    EXPECT_EQ(p->NTried, 3);
    EXPECT_EQ(p->NLaid, 2);
}

TEST(StrokeEvaluation, StrokesWithNothingToPaintTouchNothing) {
    ThreadLimitPin pin(1);
    auto p = StrokePainter(FlatPicture(100, 80, 0x808080), CPStylePreset("oil"));
    ASSERT_TRUE(StrokeEvaluation(*p).EvalStroke({{50, 40}}, 5, 0.5f, 0.5f, 0.5f, false, 1));
    const int32_t stamp = p->Stamp, bx = p->BX0, bw = p->BW, tried = p->NTried;
    const std::vector<float> su = p->SU;
    EXPECT_FALSE(StrokeEvaluation(*p).EvalStroke({{-300, -200}, {-250, -210}}, 5, 0.5f, 0.5f, 0.5f, false, 1));
    EXPECT_FALSE(StrokeEvaluation(*p).EvalStroke({{400, 40}}, 5, 0.5f, 0.5f, 0.5f, true, 1));
    EXPECT_FALSE(StrokeEvaluation(*p).EvalStroke({}, 5, 0.5f, 0.5f, 0.5f, false, 1));
    EXPECT_FALSE(StrokeEvaluation(*p).EvalStroke({{50, 40}, {std::nanf(""), 40}}, 5, 0.5f, 0.5f, 0.5f, false, 1));
    EXPECT_FALSE(StrokeEvaluation(*p).EvalStroke({{50, 40}, {50, INFINITY}}, 5, 0.5f, 0.5f, 0.5f, false, 1));
    // Nor is a stroke without a positive radius.
    for (float r : {0.0f, -3.0f, std::nanf(""), INFINITY})
        EXPECT_FALSE(StrokeEvaluation(*p).EvalStroke({{50, 40}, {60, 40}}, r, 0.5f, 0.5f, 0.5f, false, 1)) << r;
    EXPECT_EQ(p->Stamp, stamp);
    EXPECT_EQ(p->BX0, bx);
    EXPECT_EQ(p->BW, bw);
    EXPECT_EQ(p->NTried, tried);
    EXPECT_EQ(p->SU, su);
    // A one-point stroke near the corner gets the clipped box of the point +- Reach.
    ASSERT_TRUE(StrokeEvaluation(*p).EvalStroke({{2, 3}}, 2, 0.5f, 0.5f, 0.5f, false, 1));  // Reach 5
    EXPECT_EQ(p->BX0, 0);
    EXPECT_EQ(p->BY0, 0);
    EXPECT_EQ(p->BW, 8);  // ceil(2 + 5) = 7
    EXPECT_EQ(p->BH, 9);  // ceil(3 + 5) = 8
}

TEST(StrokeEvaluation, WithoutCurvatureTracesAreStraight) {
    ThreadLimitPin pin(1);
    CPStyle style = CPStylePreset("oil");
    style.Curvature = 0, style.EdgeStop = 2, style.MaxLen = 30, style.MinLen = 30;
    auto p = StrokePainter(ClassicPhoto("coffee.png", 320, 240), style);
    const float angle = 0.4f;
    p->RotC = std::cos(angle), p->RotS = std::sin(angle);
    const Polyline pts = StrokeEvaluation(*p).TraceStroke(160, 120, 4, 0.5f, 0.5f, 0.5f);
    ASSERT_GE(pts.size(), size_t(5));
    const auto [fx, fy] = p->FlowAt(160, 120);
    const float dx = fx * p->RotC - fy * p->RotS, dy = fx * p->RotS + fy * p->RotC;
    for (const PointF& q : pts) EXPECT_NEAR((q.X - 160) * dy - (q.Y - 120) * dx, 0.0f, 1e-3) << q.X << "," << q.Y;
    // Steps of max(1, 0.35 x 4) = 1.4 pixels while below the half length 0.5 x 30 x 4
    // = 60: 43 a side (the colour tests start at the minimum length, 60 as well).
    ASSERT_EQ(pts.size(), size_t(87));
    const float along = (pts.back().X - pts.front().X) * dx + (pts.back().Y - pts.front().Y) * dy;
    EXPECT_NEAR(std::fabs(along), 2 * 43 * 1.4f, 0.01f);
}

TEST(StrokeEvaluation, TraceStopsAtAColourEdgeAndAtThePictureBorder) {
    ThreadLimitPin pin(1);
    CPStyle style = CPStylePreset("oil");
    style.Curvature = 0, style.EdgeStop = 0.2f, style.MaxLen = 200, style.MinLen = 200, style.DefaultAngle = 0;
    // Left half dark, right half light.
    auto p = StrokePainter(DrawnPicture(200, 60, [](int x, int) { return x < 120 ? 0x202020u : 0xe0e0e0u; }), style);
    const Polyline pts = StrokeEvaluation(*p).TraceStroke(100, 30, 4, 0x20 / 255.0f, 0x20 / 255.0f, 0x20 / 255.0f);
    for (const PointF& q : pts) {
        EXPECT_LT(q.X, 120.0f);
        EXPECT_GE(q.X, 0.0f);
    }
    // Nothing possible: the start point alone, even outside the picture.
    const Polyline alone = StrokeEvaluation(*p).TraceStroke(-5, -5, 4, 0.1f, 0.1f, 0.1f);
    ASSERT_EQ(alone.size(), size_t(1));
    EXPECT_EQ(alone[0].X, -5.0f);
}

TEST(StrokeCommit, LargeStrokesOfTheMainPainterGoToTheTeam) {
    struct Case {
        int limit;
        int64_t pixels;
        bool shadow, team;
    };
    const Case cases[] = {{4, 19999, false, false}, {4, 20000, false, true}, {4, 50000, true, false}};
    for (const Case& c : cases) {
        ThreadLimitPin pin(c.limit);
        auto p = StrokePainter(FlatPicture(32, 32, 0x808080), CPStylePreset("oil"));
        auto s = Painter::CreateShadow();
        Painter& evaluator = c.shadow ? *s : *p;
        evaluator.SPixels = c.pixels;
        EXPECT_EQ(p->CommitOnTeam(evaluator), c.team) << c.pixels;
    }
}

TEST(StrokeCommit, BlendsColourCoverageAndHeight) {
    ThreadLimitPin pin(1);
    auto p = StrokePainter(FlatPicture(16, 8, 0x808080), CPStylePreset("oil"));
    Painter& q = *p;
    q.BX0 = 2, q.BY0 = 3, q.BW = 4, q.BH = 2;
    q.RowL = {3, 9};
    q.RowR = {4, 8};  // the second row is empty
    for (std::vector<float>* v : {&q.SA, &q.SR, &q.SG, &q.SB, &q.SHt, &q.STmp}) v->assign(8, 0.0f);
    q.SA[1] = 0.5f, q.SR[1] = 1, q.SG[1] = 0, q.SB[1] = 0.5f, q.SHt[1] = 0.4f, q.STmp[1] = 1;
    q.SA[2] = 0, q.SR[2] = 1;  // no alpha: untouched
    q.SA[4] = 1;               // outside the spans
    const size_t p1 = 3 * 16 + 3;
    const float c0 = (*q.Cv[0])[p1], c2 = (*q.Cv[2])[p1];
    StrokeCommit::CommitRows(q, 2, 3, 0, 1);
    EXPECT_FLOAT_EQ((*q.Cv[0])[p1], c0 + (1 - c0) * 0.5f);
    EXPECT_FLOAT_EQ((*q.Cv[2])[p1], c2 + (0.5f - c2) * 0.5f);
    EXPECT_FLOAT_EQ((*q.Cov)[p1], 0.5f);
    EXPECT_FLOAT_EQ((*q.Hgt)[p1], (1 * 0.3f + 0.4f) * 0.5f);
    int changed = 0;
    for (size_t i = 0; i < q.Cov->size(); ++i) changed += (*q.Cov)[i] != 0;
    EXPECT_EQ(changed, 1);
}
