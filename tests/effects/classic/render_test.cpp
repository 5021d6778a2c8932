// The final render and the canvas weave and grain textures.
#include "effects/classic/canvas_render.h"
#include "effects/classic/make_weave.h"
#include "effects/classic/painter.h"
#include "effects/classic/stroke_evaluation.h"
#include "stroke_test_support.h"
#include "team_pin.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tq;
using namespace tq::classic;

namespace {

void PaintSome(Painter& p) {
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(StrokeEvaluation(p).PaintStroke(BentLine(10 + 8 * float(i), 20, 110, 70 - 8 * float(i), 12), 7,
                                                    0.8f - 0.15f * float(i), 0.3f, 0.2f + 0.2f * float(i), false,
                                                    10 + i));
    }
}

// Mean absolute step down the rows between columns x - 1 and x (x = 0: across the
// wrap from the last column), and the largest such mean inside the texture over the
// columns x with x % every == 0.
void Steps(const FloatPlane& t, int n, int every, double& wrap, double& inside) {
    auto step = [&](int x) {
        const int a = (x + n - 1) % n;
        double s = 0;
        for (int y = 0; y < n; ++y) s += std::fabs(t[size_t(y) * n + size_t(x)] - t[size_t(y) * n + size_t(a)]);
        return s / n;
    };
    wrap = step(0);
    inside = 0;
    for (int x = every; x < n; x += every) inside = std::max(inside, step(x));
}

} // namespace

TEST(Render, WithoutReliefSpecularAndWeaveLitEqualsUnlit) {
    ThreadLimitPin pin(4);
    CPStyle style = CPStylePreset("oil");
    style.Relief = 0, style.Specular = 0, style.CanvasWeave = 0, style.Varnish = 0.4f;
    auto p = StrokePainter(FlatPicture(120, 90, 0x808080), style);
    PaintSome(*p);
    p->Commit.WaitRelief();
    ASSERT_TRUE(std::any_of(p->HGv->begin(), p->HGv->end(), [](float v) { return v != 0; }));
    OPImage lit, flat;
    CanvasRender(*p).Render(lit, true);
    CanvasRender(*p).Render(flat, false);
    EXPECT_EQ(lit.W, 120);
    EXPECT_EQ(lit.Px, flat.Px);
    // With relief the light shows.
    p->St.Relief = 0.6f;
    CanvasRender(*p).Render(lit, true);
    EXPECT_NE(lit.Px, flat.Px);
}

TEST(Render, ClipsAndWritesBlueGreenRed) {
    ThreadLimitPin pin(1);
    CPStyle style = CPStylePreset("oil");
    style.Varnish = 0;
    auto p = StrokePainter(FlatPicture(8, 4, 0x808080), style);
    (*p->Cv[0])[0] = 1.5f, (*p->Cv[1])[0] = -0.25f, (*p->Cv[2])[0] = 0.5f;
    (*p->Cv[0])[1] = 0.2f, (*p->Cv[1])[1] = 0.4f, (*p->Cv[2])[1] = 0.6f;
    OPImage out;
    for (bool lit : {false, true}) {
        p->St.Relief = 0, p->St.Specular = 0, p->St.CanvasWeave = 0;
        CanvasRender(*p).Render(out, lit);
        EXPECT_EQ(out.Px[0], 128) << lit;  // blue 0.5 x 255 = 127.5, ties to even
        EXPECT_EQ(out.Px[1], 0) << lit;    // green below 0
        EXPECT_EQ(out.Px[2], 255) << lit;  // red above 1
        EXPECT_EQ(out.Px[3], 153) << lit;  // 0.6 x 255
        EXPECT_EQ(out.Px[4], 102) << lit;
        EXPECT_EQ(out.Px[5], 51) << lit;
    }
    // Varnish yellows: red x (1 - 0.04 V), green x (1 - 0.12 V), blue x (1 - 0.35 V).
    p->St.Varnish = 1;
    CanvasRender(*p).Render(out, false);
    EXPECT_EQ(out.Px[3], static_cast<uint8_t>(std::nearbyint(0.6f * 0.65f * 255)));
    EXPECT_EQ(out.Px[4], static_cast<uint8_t>(std::nearbyint(0.4f * 0.88f * 255)));
    EXPECT_EQ(out.Px[5], static_cast<uint8_t>(std::nearbyint(0.2f * 0.96f * 255)));
}

TEST(Render, WeavePeriodAndThreads) {
    int n1 = 0, n2 = 0;
    const FloatPlane a = MakeWeave(1.0f, n1), b = MakeWeave(2.5f, n2);
    EXPECT_EQ(n1, n2);
    EXPECT_EQ(a, b);
    // 2.5: round(96 / 2.5) = 38 threads, N = 95.
    EXPECT_EQ(n1, 95);
    // 40: round(2.4) = 2, held to 4 threads: N = 160.
    int n3 = 0;
    MakeWeave(40.0f, n3);
    EXPECT_EQ(n3, 160);
    // 6: 16 threads of 6 pixels.
    int n4 = 0;
    const FloatPlane w = MakeWeave(6.0f, n4);
    EXPECT_EQ(n4, 96);
    EXPECT_TRUE(std::all_of(w.begin(), w.end(), [](float v) { return v >= 0 && v <= 1; }));
}

TEST(Render, WeaveAndGrainTileSeamlessly) {
    int n = 0;
    const FloatPlane weave = MakeWeave(6.0f, n);
    double wrap, inside;
    Steps(weave, n, 6, wrap, inside);
    // The threads meet at the wrap as they do between any two threads.
    EXPECT_LT(wrap, 1.1 * inside) << wrap << " " << inside;
    ThreadLimitPin pin(1);
    for (const int side : {800, 3200}) {  // U = 0.5 and 2
        auto p = StrokePainter(FlatPicture(side, 8, 0x808080), CPStylePreset("oil"));
        ASSERT_EQ(p->Grain->size(), size_t(512) * 512);
        Steps(*p->Grain, 512, 1, wrap, inside);
        EXPECT_LT(wrap, 1.1 * inside) << side << " " << wrap << " " << inside;
        EXPECT_GT(inside, 0.0);
        // Down the rows: the transposed texture.
        FloatPlane t(size_t(512) * 512);
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 512; ++x) t[size_t(x) * 512 + size_t(y)] = (*p->Grain)[size_t(y) * 512 + size_t(x)];
        Steps(t, 512, 1, wrap, inside);
        EXPECT_LT(wrap, 1.1 * inside) << side << " " << wrap << " " << inside;
    }
}

TEST(Render, PreviewTicksRenderUnlit) {
    ThreadLimitPin pin(1);
    auto p = StrokePainter(FlatPicture(20, 10, 0x808080), CPStylePreset("oil"));
    p->Tick(0.5f);  // no callback: nothing happens
    std::vector<int> reports;
    int sizes = 0;
    p->Progress = [&](int32_t pct, const OPImage& img) {
        reports.push_back(pct);
        sizes += img.W == 20;
    };
    p->PctFrom = 10, p->PctTo = 30;
    p->LastRender = -1000;
    p->Tick(-1);
    p->Tick(0.5f);
    p->Tick(2);
    EXPECT_EQ(reports, (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(sizes, 3);
}
