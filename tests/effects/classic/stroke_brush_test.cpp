// The brush model of a stroke and its bristle-tuft simulation.
#include "effects/classic/painter.h"
#include "effects/classic/stroke_evaluation.h"
#include "effects/classic/tuft_simulation.h"
#include "stroke_test_support.h"
#include "team_pin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace tq;
using namespace tq::classic;

namespace {

constexpr float kNotYet = 3.4028235e38f;

std::unique_ptr<Painter> BrushPainter(CPStyle style = CPStylePreset("oil")) {
    return StrokePainter(FlatPicture(400, 300, 0x808080), style);
}

// Widths of the tufts back from their centres: TP[0] = -1 + w0 / 2 and each next
// centre half a width on.
std::vector<float> TuftWidths(const Painter& p, int ntu) {
    std::vector<float> w(static_cast<size_t>(ntu));
    w[0] = 2 * (p.TP[0] + 1);
    for (int t = 1; t < ntu; ++t) w[size_t(t)] = 2 * (p.TP[size_t(t)] - p.TP[size_t(t) - 1]) - w[size_t(t) - 1];
    return w;
}

} // namespace

TEST(StrokeBrush, TuftCountsAndSpacing) {
    ThreadLimitPin pin(1);
    struct Case {
        int kind;
        float rad, spacing;  // BristleSpacing of the style
        int minTufts, maxTufts;
    };
    const Case cases[] = {
        {0, 1, 0.5f, 3, 3},      // radius 1: at least 3 tufts
        {2, 1, 0, 3, 3},         // and a spacing floor of 1.2: round(2 / 1.2) = 2 < 3
        {0, 20, 0, 33, 33},      // spacing 0.04 R sj <= 1.04 is held to 1.2: round(40 / 1.2)
        {0, 40, 0, 3, 96},       // at most 96
        {0, 300, 0, 3, 96},
        {4, 40, 0, 2, 24},       // kind 4: at most 24
        {4, 300, 0, 2, 24},
        {4, 12, 0, 7, 7},        // round(24 / 3.6) = 7
    };
    for (const Case& c : cases) {
        CPStyle style = CPStylePreset("oil");
        style.Brush = c.kind, style.Brush2 = -1, style.BristleSpacing = c.spacing;
        auto p = BrushPainter(style);
        const float len = 4 * c.rad + 10;
        ASSERT_TRUE(StrokeEvaluation(*p).EvalStroke(BentLine(10, 150, 10 + len, 150, 0, 4), c.rad, 0.5f, 0.3f, 0.2f,
                                                    false, 42));
        EXPECT_EQ(p->BrushKind, c.kind);
        const int ntu = p->LastLay.NTu;
        EXPECT_GE(ntu, c.minTufts) << c.kind << " " << c.rad;
        EXPECT_LE(ntu, c.maxTufts) << c.kind << " " << c.rad;
        // The tufts tile -1..1 without gaps: their widths sum to 2.
        const std::vector<float> w = TuftWidths(*p, ntu);
        float sum = 0;
        for (float v : w) {
            EXPECT_GT(v, 0);
            sum += v;
        }
        EXPECT_NEAR(sum, 2.0f, 1e-4) << c.kind << " " << c.rad;
        EXPECT_NEAR(p->TP[size_t(ntu) - 1], 1 - w.back() / 2, 1e-4);
    }
}

TEST(StrokeBrush, ShortStrokesOfKindsOneAndFourUseTheDefaultBrush) {
    ThreadLimitPin pin(1);
    for (int kind : {1, 4}) {
        CPStyle style = CPStylePreset("oil");
        style.Brush = kind, style.Brush2 = -1, style.CapStart = 0.9f;
        auto p = BrushPainter(style);
        const float r = 10;
        // 14.9 < 1.5 R: the default presets, the style's start cap included.
        ASSERT_TRUE(StrokeEvaluation(*p).EvalStroke({{100, 100}, {114.9f, 100}}, r, 0.5f, 0.5f, 0.5f, false, 7));
        EXPECT_EQ(p->BrushKind, 0) << kind;
        // uStart = -0.45 R - capS - 1 / RampU - 1 with capS = 0.9 R.
        const StrokeLay& lay = p->LastLay;
        EXPECT_NEAR(-lay.UMin - 0.45f * r - 1 / lay.RampU - 1, 0.9f * r, 1e-4) << kind;
        // 15.1 >= 1.5 R keeps the kind (capS 0.1 R or 0.2 R, held to at least 0.6).
        ASSERT_TRUE(StrokeEvaluation(*p).EvalStroke({{100, 100}, {115.1f, 100}}, r, 0.5f, 0.5f, 0.5f, false, 7));
        EXPECT_EQ(p->BrushKind, kind);
        const float capS = kind == 1 ? 1.0f : 2.0f;
        EXPECT_NEAR(-p->LastLay.UMin - 0.45f * r - 1 / p->LastLay.RampU - 1, capS, 1e-4) << kind;
    }
}

TEST(StrokeBrush, TextureIsCutOnlyWhenTheStrokeOutgrowsTheTile) {
    ThreadLimitPin pin(1);
    auto p = StrokePainter(FlatPicture(1600, 400, 0x808080), CPStylePreset("oil"));  // U = 1: PaintS = 1
    struct Case {
        float rad, len;
        bool cutU, cutV;
    };
    // Across: 2 Reach texels against 128: radius 41 reaches 63.5 (fits), 124 / 3
    // reaches 64 (does not). Along: the knot range against 512.
    const Case cases[] = {{8, 100, false, false}, {8, 700, true, false}, {41, 100, false, false},
                          {124.0f / 3, 100, false, true}};
    for (const Case& c : cases) {
        ASSERT_TRUE(StrokeEvaluation(*p).EvalStroke({{200, 200}, {200 + c.len, 200}}, c.rad, 0.5f, 0.5f, 0.5f, false, 3));
        const StrokeLay& lay = p->LastLay;
        EXPECT_EQ(lay.PaintS, 1.0f);
        const float span = float(lay.NU - 2) * lay.DU;  // within one knot of uEnd - uStart
        EXPECT_EQ(lay.CutU, c.cutU) << c.rad << " " << c.len << " span " << span;
        EXPECT_EQ(lay.CutV, c.cutV) << c.rad;
        if (lay.CutU) EXPECT_EQ(lay.PaintOU, 0.0f);
        else EXPECT_LT(lay.PaintOU, 1024.0f);
        if (lay.CutV) EXPECT_EQ(lay.PaintOV, 0.0f);
        else EXPECT_LT(lay.PaintOV, 256.0f);
    }
}

TEST(StrokeBrush, OnePointStrokeRunsAlongTheUnrotatedFlow) {
    ThreadLimitPin pin(1);
    auto p = StrokePainter(ClassicPhoto("coffee.png", 320, 240), CPStylePreset("oil"));
    p->RotC = 0, p->RotS = 1;  // a quarter turn, which the knots ignore
    const PointF at{150.4f, 96.2f};
    ASSERT_TRUE(StrokeEvaluation(*p).EvalStroke({at}, 6, 0.4f, 0.3f, 0.2f, false, 11));
    const auto [fx, fy] = p->FlowAt(at.X, at.Y);
    const StrokeLay& lay = p->LastLay;
    ASSERT_GE(lay.NU, 2);
    for (int k = 0; k < lay.NU; ++k) {
        const float u = p->PUa[size_t(k)];
        EXPECT_FLOAT_EQ(u, lay.UMin + float(k) * lay.DU);
        EXPECT_EQ(p->PDx[size_t(k)], fx);
        EXPECT_EQ(p->PDy[size_t(k)], fy);
        EXPECT_FLOAT_EQ(p->PAx[size_t(k)], at.X + u * fx);
        EXPECT_FLOAT_EQ(p->PAy[size_t(k)], at.Y + u * fy);
    }
}

TEST(StrokeBrush, SameCallGivesTheSameBrushOnAnyPainter) {
    ThreadLimitPin pin(1);
    auto a = BrushPainter(), b = BrushPainter();
    StrokeEvaluation(*a).EvalStroke(BentLine(50, 60, 60, 200, 30), 9, 0.7f, 0.3f, 0.1f, false, 99);
    StrokeEvaluation(*b).EvalStroke({{0, 0}}, 3, 0.1f, 0.1f, 0.1f, false, 5);  // b's arrays hold another stroke
    StrokeEvaluation(*b).EvalStroke(BentLine(50, 60, 60, 200, 30), 9, 0.7f, 0.3f, 0.1f, false, 99);
    const int n = a->LastLay.NU * a->LastLay.NTu;
    EXPECT_EQ(0, std::memcmp(a->KDep.data(), b->KDep.data(), size_t(n) * 4));
    EXPECT_EQ(0, std::memcmp(a->KR.data(), b->KR.data(), size_t(n) * 4));
    EXPECT_EQ(a->LastLay.GOffU, b->LastLay.GOffU);
    EXPECT_EQ(a->LastLay.PaintOU, b->LastLay.PaintOU);
}

namespace {

// A synthetic tuft run: nu knots a pixel apart from 0, ntu tufts, no wander, no
// drying, no pick-up; every per-knot and per-tuft input neutral.
struct TuftBench {
    std::unique_ptr<Painter> p;
    TuftRun run;

    TuftBench(int nu, int ntu) {
        p = BrushPainter();
        auto sized = [](std::vector<float>& v, size_t n, float value) { v.assign(n, value); };
        Painter& q = *p;
        for (std::vector<float>* v : {&q.PUa, &q.PAx, &q.PAy, &q.PDx, &q.PDy, &q.PWd, &q.PPr, &q.KSpl})
            sized(*v, size_t(nu), 1.0f);
        for (int k = 0; k < nu; ++k) q.PUa[size_t(k)] = float(k);
        for (std::vector<float>* v : {&q.TP, &q.TInvHW, &q.TReach, &q.TLO, &q.TLoad, &q.TRate, &q.TFirst, &q.TOpen,
                                      &q.TShade, &q.TCR, &q.TCG, &q.TCB, &q.TDR, &q.TDG, &q.TDB, &q.TQ1R, &q.TQ1G,
                                      &q.TQ1B, &q.TS1, &q.TQ2R, &q.TQ2G, &q.TQ2B, &q.TS2, &q.TXS, &q.TPick, &q.TXR,
                                      &q.TXG, &q.TXB})
            sized(*v, size_t(ntu), 1.0f);
        q.TFirstK.assign(size_t(ntu), 5);
        for (int t = 0; t < ntu; ++t) q.TFirst[size_t(t)] = kNotYet, q.TXS[size_t(t)] = 0, q.TLO[size_t(t)] = 1e6f;
        for (int t = 0; t < ntu; ++t) q.TOpen[size_t(t)] = 0.1f;
        const size_t n = size_t(nu) * size_t(ntu);
        for (std::vector<float>* v : {&q.KPos, &q.KDep, &q.KLip, &q.KIL, &q.KIR, &q.KR, &q.KG, &q.KB, &q.KC, &q.KLf,
                                      &q.KDp, &q.KUb, &q.KUa})
            sized(*v, n, -7.0f);
        run.NU = nu, run.NTu = ntu, run.Sd = 1, run.Rad = 10, run.DU = 1, run.RampE = 10, run.RampV = 10;
        run.Wander = 0, run.TSp = 1, run.InvWander = 0.04f, run.DryK = 0, run.Heap = 0.3f, run.LipScale = 0.5f;
        run.PickK = 0, run.InvCarry = 0.1f;
    }
};

} // namespace

TEST(StrokeTufts, NeverTouchingAndLateStartingTufts) {
    ThreadLimitPin pin(1);
    // Tuft 0 (centre) touches from knot 0; tuft 1 (at 0.5) only where the stroke is
    // full width, from knot 4 (arc length 4 >= 0.3 R = 3: a late start); tuft 2 (at
    // 0.9, reach 0.5) never.
    TuftBench b(6, 3);
    Painter& p = *b.p;
    p.TP = {0.0f, 0.5f, 0.9f};
    p.TReach = {1.0f, 1.0f, 0.5f};
    p.PWd = {0.3f, 0.3f, 0.3f, 0.3f, 1.0f, 1.0f};
    TuftSimulation(p).TuftSteps(b.run);
    EXPECT_EQ(p.TFirstK[0], 0);
    EXPECT_EQ(p.TFirst[0], 0.0f);
    EXPECT_EQ(p.TFirstK[1], 4);
    EXPECT_EQ(p.TFirst[1], -kNotYet);
    EXPECT_EQ(p.TFirstK[2], -1);
    EXPECT_EQ(p.TFirst[2], kNotYet);
    auto at = [](int k, int t) { return size_t(k) * 3 + size_t(t); };
    // Path lengths: tuft 0 adds 1 per knot; tuft 2 adds 0.4 per knot.
    EXPECT_FLOAT_EQ(p.KUa[at(4, 0)], 5.0f);
    EXPECT_FLOAT_EQ(p.KUa[at(3, 2)], 1.6f);
    // Tuft 1 at knot 4 continues from its left neighbour (5) rather than its own 1.6
    // or its right neighbour at knot 3 (1.6); then adds 1 per knot.
    EXPECT_FLOAT_EQ(p.KUb[at(4, 1)], 5.0f);
    EXPECT_FLOAT_EQ(p.KUa[at(4, 1)], 6.0f);
    EXPECT_FLOAT_EQ(p.KUb[at(5, 1)], 6.0f);
    // The untouched tuft lays nothing and gets no heap: its paint is its load.
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(p.KDep[at(k, 2)], 0.0f);
        EXPECT_FLOAT_EQ(p.KDp[at(k, 2)], 1.0f);
    }
    // The first tuft gets the heap where it landed: 1 + 0.3 exp(-pu / 3.5).
    EXPECT_FLOAT_EQ(p.KDp[at(0, 0)], 1.3f);
    EXPECT_NEAR(p.KDp[at(2, 0)], 1 + 0.3f * std::exp(-2 / 3.5f), 1e-6);
    // The late starter gets no heap either.
    EXPECT_FLOAT_EQ(p.KDp[at(5, 1)], 1.0f);
}

TEST(StrokeTufts, OneTuftAndOneKnot) {
    ThreadLimitPin pin(1);
    {
        TuftBench b(4, 1);
        Painter& p = *b.p;
        p.TP = {0.0f};
        TuftSimulation(p).TuftSteps(b.run);
        // No neighbour: both sides keep the tuft's own inverse half width,
        // 1 / ((1 * 0.7 + 0.3) * (min(1.3, 1.5) * 0.35 + 0.75)) at the landing knot.
        EXPECT_FLOAT_EQ(p.KIL[0], p.KIR[0]);
        EXPECT_NEAR(p.KIL[0], 1 / (1.3f * 0.35f + 0.75f), 1e-6);
    }
    {
        TuftBench b(1, 3);
        Painter& p = *b.p;
        p.TP = {-0.5f, 0.0f, 0.5f};
        p.PUa = {5.0f};  // a landing past 0.3 R at the only knot
        TuftSimulation(p).TuftSteps(b.run);
        for (int t = 0; t < 3; ++t) {
            EXPECT_EQ(p.KLip[size_t(t)], 0.0f);  // no knot before: no ridge
            EXPECT_EQ(p.TFirstK[size_t(t)], 0);
            EXPECT_FLOAT_EQ(p.KUb[size_t(t)], 0.0f);  // no late-start correction at knot 0
        }
    }
}

TEST(StrokeTufts, TeamGivesThePlainTables) {
    std::vector<float> plain;
    for (int limit : {1, 8}) {
        ThreadLimitPin pin(limit);
        auto p = BrushPainter();
        p->St.Wet = 0.6f;  // pick-up reads the canvas
        ASSERT_TRUE(StrokeEvaluation(*p).EvalStroke(BentLine(40, 40, 300, 200, 40), 30, 0.6f, 0.2f, 0.3f, false, 5));
        ASSERT_GE(p->LastLay.NU * p->LastLay.NTu, 200);
        const size_t n = size_t(p->LastLay.NU) * size_t(p->LastLay.NTu);
        std::vector<float> all;
        for (const std::vector<float>* v : {&p->KPos, &p->KDep, &p->KLip, &p->KIL, &p->KIR, &p->KR, &p->KUb, &p->KUa})
            all.insert(all.end(), v->begin(), v->begin() + long(n));
        if (plain.empty()) plain = all;
        else EXPECT_EQ(0, std::memcmp(plain.data(), all.data(), all.size() * 4));
    }
}

TEST(StrokeBrush, DrawsFollowTheirOrderDiscardedOnesIncluded) {
    ThreadLimitPin pin(1);
    struct Case {
        int kind;
        int before, perTuft;  // draws before the tufts (with the weights' one per tuft for
                              // kinds other than 4), and per tuft
    };
    // Before the tufts: the spacing, kind 3's end cap, five edge shapes, the kind's
    // extra edge draws (1 and 4: three; 3: two; 5: three) and the load. Per tuft:
    // weight (not kind 4), half width (not kind 4), reach, lift-off, load, rate,
    // opening, two colours of two draws each, pick-up and the discarded one.
    const Case cases[] = {{0, 7, 13}, {1, 10, 13}, {2, 7, 13}, {3, 10, 13}, {4, 10, 11}, {5, 10, 13}};
    for (const Case& c : cases) {
        CPStyle style = CPStylePreset("oil");
        style.Brush = c.kind, style.Brush2 = -1;
        auto p = BrushPainter(style);
        const int32_t seed = 4321;
        ASSERT_TRUE(StrokeEvaluation(*p).EvalStroke(BentLine(40, 100, 200, 120, 10), 9, 0.5f, 0.4f, 0.3f, false, seed));
        ASSERT_EQ(p->BrushKind, c.kind);
        const int draws = c.before + c.perTuft * p->LastLay.NTu;
        CPRandom r;
        r.Init(static_cast<int32_t>(static_cast<uint32_t>(seed) * 7919u));
        for (int i = 0; i < draws; ++i) r.Next();
        EXPECT_EQ(p->LastLay.GOffU, 1000 + 400 * r.Next()) << c.kind;
        EXPECT_EQ(p->LastLay.GOffV, 1000 + 400 * r.Next()) << c.kind;
    }
}
