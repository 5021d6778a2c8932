// Layer radii and the layer plan, the seeds of a layer, hue-to-colour and the
// tolerant ranking.
#include "effects/classic/cp_paint.h"
#include "effects/classic/hsv_to_rgb.h"
#include "effects/classic/layer_painting.h"
#include "effects/classic/score_rank.h"
#include "stroke_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tq {
namespace {

using namespace classic;

TEST(LayerRadii, OilAt1600PixelsHasFourLayers) {
    const CPStyle st = CPStyleForEffect(600, 30, 60, 50, 50, 50);
    int32_t last = -1;
    const std::vector<float> r = LayerRadii(st, 1.0f, last);
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(last, 3);
    const float want[4] = {19.07f, 9.54f, 4.77f, 2.38f};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(r[size_t(i)], want[i], 0.006f) << i;
}

TEST(LayerRadii, FullFineLayerAddsA1Point5Layer) {
    const CPStyle st = CPStyleForEffect(600, 30, 100, 50, 50, 50);
    int32_t last = -1;
    const std::vector<float> r = LayerRadii(st, 1.0f, last);
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(last, 3);
    EXPECT_NEAR(r[3], 2.38f, 0.006f);
    EXPECT_FLOAT_EQ(r[4], 1.5f);
}

TEST(LayerRadii, RatioNearOneStopsAt13AndTinyPicturesPaintOneLayer) {
    CPStyle st = CPStyleForEffect(600, 30, 60, 50, 50, 50);
    st.LayerRatio = 0.999f;
    st.FineLayer = 0;
    int32_t last = -1;
    EXPECT_EQ(LayerRadii(st, 1.0f, last).size(), 13u);
    EXPECT_EQ(last, 12);

    st = CPStyleForEffect(600, 30, 60, 50, 50, 50);
    const std::vector<float> tiny = LayerRadii(st, 1.0f / 1600, last);  // RMax x U < 1.5
    ASSERT_EQ(tiny.size(), 1u);
    EXPECT_FLOAT_EQ(tiny[0], 1.5f);
    EXPECT_EQ(last, 0);
}

TEST(LayerPlan, FourLayersShareTheProgressCoarsestFirst) {
    const std::vector<LayerStep> plan = LayerPlan(4, 3);
    // layer 0, top-up, layer 1, blend, layer 2, layer 3
    ASSERT_EQ(plan.size(), 6u);
    EXPECT_EQ(plan[0].kind, LayerStep::Layer);
    EXPECT_EQ(plan[1].kind, LayerStep::TopUp);
    EXPECT_EQ(plan[2].kind, LayerStep::Layer);
    EXPECT_EQ(plan[3].kind, LayerStep::Blend);
    EXPECT_EQ(plan[4].layer, 2);
    EXPECT_EQ(plan[5].layer, 3);
    EXPECT_NEAR(plan[0].pctFrom, 5.0f, 0.05f);
    EXPECT_NEAR(plan[0].pctTo, 45.1f, 0.05f);
    EXPECT_NEAR(plan[1].pctFrom, 45.1f, 0.05f);
    EXPECT_NEAR(plan[1].pctTo, 49.6f, 0.05f);
    EXPECT_NEAR(plan[2].pctTo, 74.1f, 0.05f);
    EXPECT_NEAR(plan[4].pctTo, 87.6f, 0.05f);
    EXPECT_NEAR(plan[5].pctTo, 95.0f, 0.05f);
    // Fine from the third layer on, where it is among the last two.
    EXPECT_FALSE(plan[0].fine);
    EXPECT_FALSE(plan[2].fine);
    EXPECT_TRUE(plan[4].fine);
    EXPECT_TRUE(plan[5].fine);
}

TEST(LayerPlan, OneLayerBlendsAfterTheTopUp) {
    const std::vector<LayerStep> plan = LayerPlan(1, 0);
    ASSERT_EQ(plan.size(), 3u);
    EXPECT_EQ(plan[0].kind, LayerStep::Layer);
    EXPECT_EQ(plan[1].kind, LayerStep::TopUp);
    EXPECT_EQ(plan[2].kind, LayerStep::Blend);
    EXPECT_NEAR(plan[1].pctTo, 95.0f, 0.01f);
}

TEST(HSVToRGB, GreyAndWrappedHues) {
    float r, g, b;
    for (float h : {-1.3f, 0.0f, 0.4f, 2.7f}) {
        HSVToRGB(h, 0, 0.6f, r, g, b);
        EXPECT_FLOAT_EQ(r, 0.6f);
        EXPECT_FLOAT_EQ(g, 0.6f);
        EXPECT_FLOAT_EQ(b, 0.6f);
    }
    struct Case {
        float h, r, g, b;
    } cases[] = {{0, 1, 0, 0}, {1.0f / 3, 0, 1, 0}, {2.0f / 3, 0, 0, 1}, {-1.0f / 3, 0, 0, 1}, {1.5f, 0, 1, 1},
                 {-0.5f, 0, 1, 1}, {1.0f / 6, 1, 1, 0}};
    for (const Case& c : cases) {
        HSVToRGB(c.h, 1, 1, r, g, b);
        EXPECT_NEAR(r, c.r, 1e-5f) << c.h;
        EXPECT_NEAR(g, c.g, 1e-5f) << c.h;
        EXPECT_NEAR(b, c.b, 1e-5f) << c.h;
    }
}

TEST(ScoreRank, DescendingWithToleranceTiesInScanOrder) {
    EXPECT_EQ(RankByScore({0.5f, 0.9f, 0.7f}), (std::vector<int32_t>{1, 2, 0}));
    // 1.00005 and 1.0 tie (within 0.0001): scan order kept.
    EXPECT_EQ(RankByScore({1.0f, 1.00005f, 2.0f}), (std::vector<int32_t>{2, 0, 1}));
    EXPECT_FALSE(ScoreBefore(1.00005f, 1.0f));
    EXPECT_TRUE(ScoreBefore(1.0003f, 1.0f));
    // A chain of near ties is no strict weak ordering; the ranking still holds every
    // index once and puts clearly larger scores first.
    std::vector<float> chain;
    for (int i = 0; i < 3000; ++i) chain.push_back(1.0f + 0.00006f * float(i % 7) + (i % 100 == 0 ? 5.0f : 0.0f));
    const std::vector<int32_t> rank = RankByScore(chain);
    std::vector<int32_t> sorted = rank;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(sorted[size_t(i)], i);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(rank[size_t(i)] % 100, 0) << i;
}

// A painter whose canvas, coverage and reference are set by hand.
struct SeedCanvas {
    std::unique_ptr<Painter> p;
    explicit SeedCanvas(CPStyle st, int w = 8, int h = 8) {
        st.SeedJitter = 0;
        p = StrokePainter(FlatPicture(w, h, 0x808080), st);
        for (int c = 0; c < 3; ++c) {
            std::fill(p->Cv[size_t(c)]->begin(), p->Cv[size_t(c)]->end(), 0.5f);
            std::fill(p->Ref[size_t(c)]->begin(), p->Ref[size_t(c)]->end(), 0.5f);
        }
        std::fill(p->Cov->begin(), p->Cov->end(), 1.0f);
        p->BareW = 1;
    }
    void SetRed(int x, int y, float v) { (*p->Cv[0])[size_t(y * p->W + x)] = v; }
};

CPStyle SeedStyle() {
    CPStyle st = CPStyleForEffect(600, 30, 60, 50, 50, 50);
    st.GridFactor = 1;
    st.Hatch = 0;
    st.Threshold = 0.1f;
    st.TopUp = 0.5f;
    return st;
}

TEST(LayerSeeds, ATieTakesTheFirstPixelInRowOrder) {
    CPStyle st = SeedStyle();
    st.Threshold = 0.05f;  // the cell's mean is 2 x 0.577 / 16
    SeedCanvas c(st);
    // One 4 x 4 cell: two pixels with the same largest error.
    c.SetRed(3, 1, 1.5f);
    c.SetRed(1, 2, 1.5f);
    const std::vector<SeedPoint> s = LayerPainting(*c.p).LayerSeeds(4, false);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].X, 3);
    EXPECT_EQ(s[0].Y, 1);
}

TEST(LayerSeeds, TopUpAndThresholdEqualities) {
    CPStyle st = SeedStyle();
    {
        SeedCanvas c(st);
        // Uncovered share exactly TopUp: no candidate, and no need.
        (*c.p->Cov)[0] = 0.5f;
        EXPECT_TRUE(LayerPainting(*c.p).LayerSeeds(4, true).empty());
        EXPECT_FALSE(LayerPainting(*c.p).SeedNeeds(0, 0, true));
        (*c.p->Cov)[0] = 0.25f;
        EXPECT_EQ(LayerPainting(*c.p).LayerSeeds(4, true).size(), 1u);
        EXPECT_TRUE(LayerPainting(*c.p).SeedNeeds(0, 0, true));
    }
    {
        // One-pixel cells: a pixel's error is its cell's mean. Error exactly the
        // threshold: needs paint, yet is no candidate. Error 1 - Cov = 0.25 (in binary).
        st.Threshold = 0.25f;
        SeedCanvas c(st);
        (*c.p->Cov)[size_t(9)] = 0.75f;
        EXPECT_TRUE(LayerPainting(*c.p).SeedNeeds(1, 1, false));
        EXPECT_FALSE(LayerPainting(*c.p).SeedNeeds(0, 0, false));
        EXPECT_TRUE(LayerPainting(*c.p).LayerSeeds(1, false).empty());
        (*c.p->Cov)[size_t(9)] = 0.5f;
        const std::vector<SeedPoint> s = LayerPainting(*c.p).LayerSeeds(1, false);
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].X, 1);
        EXPECT_EQ(s[0].Y, 1);
    }
}

TEST(LayerSeeds, HatchBundlesSeedASparserGridButNeverInATopUp) {
    CPStyle st = SeedStyle();
    st.Hatch = 4;
    SeedCanvas c(st);
    EXPECT_EQ(LayerPainting(*c.p).LayerGrid(3, false), 6);  // Round(3 x Sqrt(4))
    EXPECT_EQ(LayerPainting(*c.p).LayerGrid(3, true), 3);
    st.Hatch = 1;
    SeedCanvas d(st);
    EXPECT_EQ(LayerPainting(*d.p).LayerGrid(3, false), 3);
}

// Paints one layer on a photograph crop and returns the canvas.
std::vector<float> PaintedLayer(const CPStyle& st, bool fine, int32_t* laid = nullptr) {
    auto p = StrokePainter(ClassicPhoto("chelsea.png", 90, 60), st);
    p->SetReference(2);
    LayerPainting(*p).PaintLayer(4, false, fine);
    if (laid) *laid = p->NLaid;
    std::vector<float> out = *p->Cv[0];
    out.insert(out.end(), p->Cv[1]->begin(), p->Cv[1]->end());
    return out;
}

TEST(PaintLayer, HatchOneIsNoHatching) {
    CPStyle st = CPStyleForEffect(603, 30, 60, 50, 50, 50);
    st.Hatch = 0;
    const std::vector<float> none = PaintedLayer(st, false);
    st.Hatch = 1;
    EXPECT_EQ(PaintedLayer(st, false), none);
    st.Hatch = 3;
    EXPECT_NE(PaintedLayer(st, false), none);
}

TEST(PaintLayer, FineLayerWithoutDetailFocusKeepsEverySeed) {
    CPStyle st = CPStyleForEffect(600, 30, 60, 50, 50, 50);
    st.DetailFocus = 0;
    int32_t laidFine = 0, laidPlain = 0;
    const std::vector<float> fine = PaintedLayer(st, true, &laidFine);
    const std::vector<float> plain = PaintedLayer(st, false, &laidPlain);
    EXPECT_GT(laidFine, 0);
    // The fine test draws once per seed, so the strokes differ, but none is dropped
    // for want of importance: about as many are laid.
    EXPECT_GT(laidFine * 10, laidPlain * 7);
    EXPECT_NE(fine, plain);
}

} // namespace
} // namespace tq
