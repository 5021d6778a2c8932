// A region list drawn alone on white paper: straight lines only, even-odd holes,
// flat fills, gradients from GradFrom to GradTo and the optional outline.
#include "vector/region_list_drawing.h"

#include "gfx/image.h"

#include <gtest/gtest.h>

using namespace tq;

namespace {

VectorLoop Rect(float x0, float y0, float x1, float y1) {
    VectorLoop l;
    l.Start = {x0, y0};
    std::vector<VectorSegment> s(3);
    s[0].P = {x1, y0};
    s[1].P = {x1, y1};
    s[2].P = {x0, y1};
    l.Segments = SharedArray<VectorSegment>(std::move(s));
    return l;
}

uint32_t At(const QImage& img, int x, int y) { return ConstRow(img, y)[x]; }

TEST(RenderVectorRegions, WhitePaperThenFlatFillsWithEvenOddHoles) {
    QImage surface = MakeSurface(40, 30);
    VectorRegion ring;
    ring.Color = 0xFF102030u;
    ring.Loops = {Rect(5, 5, 35, 25), Rect(15, 10, 25, 20)};
    RenderVectorRegions(RegionList{ring}, surface, 0);
    EXPECT_EQ(At(surface, 1, 1), 0xFFFFFFFFu);    // paper
    EXPECT_EQ(At(surface, 8, 8), 0xFF102030u);    // the ring
    EXPECT_EQ(At(surface, 20, 15), 0xFFFFFFFFu);  // the hole
    // Anti-aliased: a pixel cut in half by an edge is half ink.
    QImage half = MakeSurface(10, 10);
    VectorRegion r;
    r.Color = 0xFF000000u;
    r.Loops = {Rect(0, 0, 4.5f, 10)};
    RenderVectorRegions(RegionList{r}, half, 0);
    EXPECT_NEAR(int(PixG(At(half, 4, 5))), 128, 3);
    EXPECT_EQ(At(half, 2, 5), 0xFF000000u);
}

TEST(RenderVectorRegions, ControlPointsAreNotDrawn) {
    QImage surface = MakeSurface(30, 30);
    VectorRegion r;
    r.Color = 0xFF000000u;
    VectorLoop l = Rect(5, 5, 25, 25);
    std::vector<VectorSegment> s = l.Segments.Copy();
    // A curve flag with control points far outside: drawn as the straight line.
    s[0].IsCurve = true;
    s[0].C1 = {10, -40};
    s[0].C2 = {20, -40};
    l.Segments = SharedArray<VectorSegment>(std::move(s));
    r.Loops = {l};
    RenderVectorRegions(RegionList{r}, surface, 0);
    EXPECT_EQ(At(surface, 15, 2), 0xFFFFFFFFu);
    EXPECT_EQ(At(surface, 15, 6), 0xFF000000u);
}

TEST(RenderVectorRegions, SecondColourMakesAGradientAlongGradFromGradTo) {
    QImage surface = MakeSurface(100, 10);
    VectorRegion r;
    r.Color = 0xFF000000u;
    r.Color2 = 0xFFFF0000u;
    r.GradFrom = {0, 0};
    r.GradTo = {100, 0};
    r.Loops = {Rect(0, 0, 100, 10)};
    RenderVectorRegions(RegionList{r}, surface, 0);
    EXPECT_LT(int(PixR(At(surface, 2, 5))), 10);
    EXPECT_NEAR(int(PixR(At(surface, 50, 5))), 128, 4);
    EXPECT_GT(int(PixR(At(surface, 97, 5))), 245);
    EXPECT_EQ(PixG(At(surface, 50, 5)), 0);
    // Color2 0: a flat fill even with a gradient line.
    r.Color2 = 0;
    RenderVectorRegions(RegionList{r}, surface, 0);
    EXPECT_EQ(At(surface, 97, 5), 0xFF000000u);
}

TEST(RenderVectorRegions, AWidthAboveZeroOutlinesInTheFlatColour) {
    VectorRegion r;
    r.Color = 0xFF0000FFu;
    r.Color2 = 0xFF00FF00u;
    r.GradFrom = {10, 0};
    r.GradTo = {30, 0};
    r.Loops = {Rect(10, 10, 30, 30)};
    QImage plain = MakeSurface(40, 40), outlined = MakeSurface(40, 40);
    RenderVectorRegions(RegionList{r}, plain, 0);
    RenderVectorRegions(RegionList{r}, outlined, 4);
    EXPECT_EQ(At(plain, 20, 8), 0xFFFFFFFFu);
    EXPECT_EQ(At(outlined, 20, 8), 0xFF0000FFu);   // outside, under the outline
    EXPECT_EQ(At(outlined, 29, 20), 0xFF0000FFu);  // the gradient's green end is covered
    EXPECT_NE(At(plain, 29, 20), 0xFF0000FFu);
}

// Bands with painters of their own draw what one painter over the whole surface draws.
TEST(RenderVectorRegions, BandsDrawWhatOnePainterDraws) {
    std::vector<VectorRegion> list;
    for (int k = 0; k < 60; ++k) {
        VectorRegion r;
        r.Color = 0xFF000000u | uint32_t(k * 4) << 16 | uint32_t(255 - k * 4);
        if (k % 2) {
            r.Color2 = 0xFF00FF00u;
            r.GradFrom = {float(k), 0};
            r.GradTo = {float(k + 40), 30};
        }
        VectorLoop l;
        l.Start = {3.3f * k, 2.7f * k};
        std::vector<VectorSegment> s(3);
        s[0].P = {3.3f * k + 37.2f, 2.7f * k + 5.1f};
        s[1].P = {3.3f * k + 20.5f, 2.7f * k + 61.7f};
        s[2].P = {3.3f * k - 4.4f, 2.7f * k + 30.3f};
        l.Segments = SharedArray<VectorSegment>(std::move(s));
        r.Loops = {l};
        list.push_back(r);
    }
    const RegionList regions(std::move(list));
    // The same pixels, so the picture does not depend on how many threads draw it.
    for (float stroke : {0.0f, 2.5f}) {
        QImage whole = MakeSurface(230, 230);
        RenderVectorRegionsInBands(regions, whole, stroke, 1);
        for (int bands : {2, 7, 33}) {
            QImage banded = MakeSurface(230, 230);
            RenderVectorRegionsInBands(regions, banded, stroke, bands);
            EXPECT_EQ(banded, whole) << bands << " bands, stroke " << stroke;
        }
    }
}

} // namespace
