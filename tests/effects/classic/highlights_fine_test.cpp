// Highlights (the generator's draws tell what was done), the flat blend and the fine
// layer.
#include "effects/classic/fine_painting.h"
#include "effects/classic/highlight_layer.h"
#include "stroke_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tq {
namespace {

using namespace classic;

// A w x h crop of a 1600-pixel-wide picture (unit 1): black with a white 3 x 3 dot at
// the centre, or all dark grey.
std::unique_ptr<Painter> CropPainter(const OPImage& img, const CPStyle& st) {
    auto p = std::make_unique<Painter>(img, st, 1600, false, 400, 300, 1600, 1067, nullptr, false);
    p->SetReference(1.5f);
    return p;
}

OPImage DotPicture(int n) {
    return DrawnPicture(n, n, [n](int x, int y) {
        return std::abs(x - n / 2) <= 1 && std::abs(y - n / 2) <= 1 ? 0xFFFFFFu : 0x000000u;
    });
}

// How many draws the painter's generator took since `before`.
int DrawsSince(CPRandom before, const CPRandom& after) {
    for (int k = 0; k < 1000; ++k) {
        if (before.S == after.S) return k;
        before.Next();
    }
    return -1;
}

CPStyle HighlightStyle(float highlights, float rmin) {
    CPStyle st = CPStyleForEffect(600, 30, 60, 50, 50, 50);
    st.Highlights = highlights;
    st.RMin = rmin;
    return st;
}

TEST(Highlights, NoneDrawNothing) {
    auto p = CropPainter(DotPicture(40), HighlightStyle(0, 1));
    const CPRandom before = p->Rnd;
    const std::vector<float> canvas = *p->Cv[0];
    HighlightLayer(*p).PaintHighlights();
    EXPECT_EQ(DrawsSince(before, p->Rnd), 0);
    EXPECT_EQ(*p->Cv[0], canvas);
}

TEST(Highlights, ADarkPictureTakesOnlyTheBudgetDraw) {
    auto p = CropPainter(FlatPicture(40, 40, 0x202020), HighlightStyle(100, 1));
    const CPRandom before = p->Rnd;
    HighlightLayer(*p).PaintHighlights();
    EXPECT_EQ(DrawsSince(before, p->Rnd), 1);
}

TEST(Highlights, AShortLinePaintsNothingAfterItsThreeDraws) {
    // Radius 14: the line, ended where the 8-pixel blur falls below 0.7 of its peak
    // (about 7 pixels either way), is far shorter than 4 radii.
    auto p = CropPainter(DotPicture(30), HighlightStyle(100, 14));
    const CPRandom before = p->Rnd;
    const int32_t laid = p->NLaid;
    HighlightLayer(*p).PaintHighlights();
    EXPECT_EQ(DrawsSince(before, p->Rnd), 1 + 3);
    EXPECT_EQ(p->NLaid, laid);
    // Radius 1.5: long enough, three more draws and a stroke.
    auto q = CropPainter(DotPicture(30), HighlightStyle(100, 1));
    const CPRandom qb = q->Rnd;
    HighlightLayer(*q).PaintHighlights();
    EXPECT_EQ(DrawsSince(qb, q->Rnd), 1 + 3 + 3);
    // The style is back as it was.
    EXPECT_FLOAT_EQ(q->St.Opacity, HighlightStyle(100, 1).Opacity);
}

void FillCanvas(Painter& p, const std::function<float(int, int, int)>& v) {
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < p.H; ++y)
            for (int x = 0; x < p.W; ++x) (*p.Cv[size_t(c)])[size_t(y * p.W + x)] = v(c, x, y);
}

TEST(FlatBlend, OffLeavesCanvasAndReferenceAlone) {
    CPStyle st = CPStyleForEffect(600, 30, 60, 50, 50, 50);
    st.FlatBlend = 0;
    auto p = CropPainter(ClassicPhoto("coffee.png", 60, 40), st);
    FillCanvas(*p, [](int c, int x, int y) { return float((x * 7 + y * 3 + c) % 11) / 10; });
    const std::vector<float> cv = *p->Cv[1];
    FinePainting(*p).FlatBlend();
    EXPECT_EQ(*p->Cv[1], cv);
    ASSERT_TRUE(p->Ref[0]);
}

TEST(FlatBlend, OneReducedColumnOrRowStaysWithinTheCanvasValues) {
    CPStyle st = CPStyleForEffect(600, 30, 60, 50, 50, 50);
    st.FlatBlend = 1;
    for (const auto& [w, h] : {std::pair{1, 30}, std::pair{30, 1}, std::pair{1, 1}}) {
        auto p = CropPainter(FlatPicture(w, h, 0x807060), st);
        FillCanvas(*p, [](int c, int x, int y) { return 0.2f + 0.6f * float((x * 5 + y * 3 + c) % 4) / 3; });
        const std::vector<float> before = *p->Cv[0];
        FinePainting(*p).FlatBlend();
        EXPECT_FALSE(p->Ref[0]);  // released
        // A flat reference: every pixel is blended, each toward a mean of its neighbours.
        for (float v : *p->Cv[0]) {
            EXPECT_GE(v, 0.2f - 1e-5f);
            EXPECT_LE(v, 0.8f + 1e-5f);
        }
        // The flow of a flat picture runs across: a 30 x 1 strip blends along it.
        if (w > 1) EXPECT_NE(*p->Cv[0], before) << w << " x " << h;
    }
}

TEST(FineLayer, AGoodCanvasGetsNoDab) {
    CPStyle st = CPStyleForEffect(600, 30, 60, 50, 50, 50);
    auto p = CropPainter(ClassicPhoto("coffee.png", 60, 40), st);
    for (int c = 0; c < 3; ++c) *p->Cv[size_t(c)] = *p->Ref[size_t(c)];
    const std::vector<float> cv = *p->Cv[2];
    p->NLaid = 0;
    FinePainting(*p).FineLayer(2);
    EXPECT_EQ(p->NLaid, 0);
    EXPECT_EQ(*p->Cv[2], cv);
}

TEST(FineLayer, ADabStopsAtAReferenceEdge) {
    CPStyle st = CPStyleForEffect(600, 30, 60, 50, 50, 50);
    st.EdgeStop = 0.12f;
    st.MaxLen = 9;
    st.JitterV = 0;
    // Red above, blue below; the canvas grey everywhere.
    auto p = CropPainter(DrawnPicture(48, 48, [](int, int y) { return y < 24 ? 0xE02020u : 0x2020E0u; }), st);
    FillCanvas(*p, [](int, int, int) { return 0.5f; });
    p->NLaid = 0;
    const float r = 2;
    FinePainting(*p).FineLayer(r);
    EXPECT_GT(p->NLaid, 0);
    // No red dab reaches past its radius (at most 1.3 R + 0.5) into the blue half, and
    // no blue one into the red half.
    const FloatPlane& red = *p->Cv[0];
    const FloatPlane& blue = *p->Cv[2];
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            const size_t i = size_t(y * 48 + x);
            if (y >= 24 + 4) EXPECT_LE(red[i], 0.5f + 1e-6f) << x << "," << y;
            if (y < 24 - 4) EXPECT_LE(blue[i], 0.5f + 1e-6f) << x << "," << y;
        }
}

} // namespace
} // namespace tq
