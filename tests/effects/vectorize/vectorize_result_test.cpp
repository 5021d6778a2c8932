// Vectorize result: storing as the pending vector result and drawing the regions.
#include "effects/vectorize/vectorize_result.h"
#include "vector/pending_vector_result.h"

#include <gtest/gtest.h>

using namespace tq;

namespace {

// Checks what happens to a finished VectorizeDrawing: it is stored in a PendingVectorResult or
// painted on a QImage. The helpers build square loops, wrap them in regions and put these in a
// drawing with a backdrop. Storing goes to the main fields and takes a stamp, or in patch mode
// only to the new patch. Painting depends on the backdrop and path settings, and reports progress
// through a callback.
VectorLoop Square(float x0, float y0, float x1, float y1) {
    std::vector<VectorSegment> segs;
    // The last side returns to the start point, so the loop is closed by its own segments.
    for (VecPoint p : {VecPoint{x1, y0}, VecPoint{x1, y1}, VecPoint{x0, y1}, VecPoint{x0, y0}})
        segs.push_back(VectorSegment{false, p, p, p});
    return VectorLoop{{x0, y0}, SharedArray<VectorSegment>(std::move(segs))};
}

VectorRegion Region(uint32_t colour, int64_t area, std::vector<VectorLoop> loops) {
    VectorRegion r;
    r.Color = colour;
    // Taken as given, not computed from the loops, so callers pass a fitting number: 20 x 20 less
    // a 10 x 10 hole is 300.
    r.Area = area;
    r.Loops = SharedArray<VectorLoop>(std::move(loops));
    return r;
}

uint32_t Pixel(const QImage& img, int x, int y) { return img.pixel(x, y); }

TEST(VectorizeResult, StoringTakesOneStamp) {
    PendingVectorResult result;
    VectorizeDrawing d;
    d.regions.push_back(Region(0xFF112233u, 100, {Square(0, 0, 10, 10)}));
    d.backdrop = 0xFF112233u;
    const int before = result.StampCounter();
    StoreVectorizeResult(result, d, 10, 10, VectorizePathSettings{true, 0xFF00FF00u, 2.5f});
    const VectorResultState st = result.State();
    EXPECT_EQ(result.StampCounter(), before + 1);
    EXPECT_EQ(st.VectBaseStamp, before + 1);
    EXPECT_EQ(st.VectTopStamp, before + 1);
    EXPECT_EQ(st.VectRegions.size(), 1);
    EXPECT_EQ(st.VectWidth, 10);
    EXPECT_EQ(st.VectBackdrop, 0xFF112233u);
    EXPECT_FLOAT_EQ(st.VectStroke, 1.25f);
    EXPECT_TRUE(st.VectMode.PathsOnly);
    EXPECT_EQ(st.VectMode.PathColor, 0xFF00FF00u);
    EXPECT_FLOAT_EQ(st.VectMode.PathWidth, 2.5f);
    EXPECT_FALSE(st.VectMode.Overlay);
}

TEST(VectorizeResult, PatchModeFillsOnlyTheNewPatch) {
    PendingVectorResult result;
    // Has to be set before storing, since it decides where the result goes.
    result.SetPatchMode(true);
    VectorizeDrawing d;
    d.regions.push_back(Region(0xFF112233u, 100, {Square(0, 0, 10, 10)}));
    const int before = result.StampCounter();
    StoreVectorizeResult(result, d, 10, 8, {});
    const VectorResultState st = result.State();
    EXPECT_EQ(result.StampCounter(), before);
    EXPECT_TRUE(st.VectRegions.empty());
    EXPECT_EQ(st.VectNewPatch.Regions.size(), 1);
    EXPECT_EQ(st.VectNewPatch.Height, 8);
    EXPECT_FLOAT_EQ(st.VectNewPatch.Stroke, 1.25f);
}

TEST(VectorizeResult, DrawingLeavesHolesAndUsesTheBackdrop) {
    VectorizeDrawing d;
    // Outer 0..20 with a hole 5..15 (both loops the same direction: even-odd still opens it).
    d.regions.push_back(Region(0xFFFF0000u, 300, {Square(0, 0, 20, 20), Square(5, 5, 15, 15)}));
    d.backdrop = 0xFF0000FFu;
    // A new QImage has undefined pixels and nothing fills it here, so the drawing must set the
    // whole canvas itself.
    QImage dest(20, 20, QImage::Format_ARGB32_Premultiplied);
    DrawVectorizeRegions(d, dest, {});
    EXPECT_EQ(Pixel(dest, 2, 2), 0xFFFF0000u);
    EXPECT_EQ(Pixel(dest, 10, 10), 0xFF0000FFu);  // the hole shows the backdrop
    d.backdrop = 0;
    DrawVectorizeRegions(d, dest, {});
    // The previous drawing left blue here; 0 shows that the canvas is cleared and not painted
    // over.
    EXPECT_EQ(Pixel(dest, 10, 10), 0u);
    // Outlines only: a transparent canvas, strokes in the region colour.
    d.backdrop = 0xFF0000FFu;
    // Path colour 0 selects the region's own colour, and the backdrop is left out although it is
    // set.
    DrawVectorizeRegions(d, dest, VectorizePathSettings{true, 0, 1.0f});
    EXPECT_EQ(Pixel(dest, 2, 2), 0u);
    EXPECT_EQ(Pixel(dest, 10, 10), 0u);
    // The hole's right edge runs along x = 15, so a stroke 1 wide covers only half of this pixel;
    // the checks ask for some red, not an exact value.
    EXPECT_NE(qAlpha(Pixel(dest, 15, 10)), 0);
    EXPECT_EQ(qRed(Pixel(dest, 15, 10)) > 0, true);
}

TEST(VectorizeResult, ProgressAfterEvery64thRegion) {
    VectorizeDrawing d;
    const VectorRegion tiny = Region(0xFF808080u, 1, {Square(0, 0, 1, 1)});
    d.regions.assign(1000, tiny);
    QImage dest(4, 4, QImage::Format_ARGB32_Premultiplied);
    std::vector<int> percents;
    DrawVectorizeRegions(d, dest, {}, [&](int i, int n) { percents.push_back(88 + 12 * i / n); });
    ASSERT_EQ(percents.size(), 16u);  // regions 0, 64, ..., 960
    EXPECT_EQ(percents.front(), 88);
    // Whole-number division keeps the last report below 100, as 960 is the last multiple of 64
    // under 1000.
    EXPECT_EQ(percents.back(), 99);  // 88 + 11520 div 1000
}

} // namespace
