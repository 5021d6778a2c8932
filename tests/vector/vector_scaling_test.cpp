/*
 * Checks how a stored vector result follows a change of picture size: points and strokes take the
 * scale factor, areas take the product of both factors, and patches are rounded to whole pixels.
 * The tests fill a PendingVectorResult through StoreVectorResult, scale it and read the outcome
 * back through State(). The three scaling calls differ in where the factors come from: the new
 * picture's size, explicit numbers, or a requested size tied to the picture that owns the result.
 */
#include "vector/vector_scaling.h"

#include "vector/pending_vector_result.h"
#include "vector_fixtures.h"

#include <gtest/gtest.h>

using namespace tq;
using namespace tq::test;

namespace {

// The area is whatever the caller passes and is not worked out from the loop, so a test can
// predict the scaled area from that number alone.
VectorRegion CurvedRegion(int64_t area) {
    VectorLoop loop;
    loop.Start = {100, 50};
    std::vector<VectorSegment> segs(2);
    segs[0] = {true, {120, 40}, {140, 60}, {160, 80}};
    segs[1] = {false, {7, 9}, {11, 13}, {100, 90}};  // straight: its control points scale too
    loop.Segments = SharedArray<VectorSegment>(segs);
    VectorRegion r = Region(0xFF112233u, {loop}, area);
    r.Color2 = 0xFF445566u;
    r.GradFrom = {10, 20};
    r.GradTo = {30, 40};
    return r;
}

} // namespace

TEST(FitVectorResultToImage, DoublingScalesPointsAreasAndStrokeButNotOutlineWidths) {
    PendingVectorResult r;
    VectorDrawMode mode;
    mode.PathWidth = 1.5f;
    mode.OverlayWidth = 2.5f;
    mode.OverlayRegions = Regions({CurvedRegion(7)});
    r.StoreVectorResult(Regions({CurvedRegion(10)}), {}, 1000, 500, 0, 1.25f, mode, false);
    // Taken before scaling, because this list must still show the old numbers afterwards; it would
    // not if scaling wrote into the shared arrays in place.
    const RegionList before = r.State().VectRegions;
    FitVectorResultToImage(r, MakeImage(MakeSurface(2000, 1000)));
    const VectorResultState s = r.State();
    EXPECT_EQ(s.VectWidth, 2000);
    EXPECT_EQ(s.VectHeight, 1000);
    const VectorRegion& g = s.VectRegions[0];
    // 1000 x 500 to 2000 x 1000 is a factor of 2 both ways, so the area grows by 2 * 2: 10 becomes
    // 40, and the overlay's 7 becomes 28 below.
    EXPECT_EQ(g.Area, 40);
    EXPECT_EQ(g.Loops[0].Start, (VecPoint{200, 100}));
    EXPECT_EQ(g.Loops[0].Segments[0].C1, (VecPoint{240, 80}));
    EXPECT_EQ(g.Loops[0].Segments[0].C2, (VecPoint{280, 120}));
    EXPECT_EQ(g.Loops[0].Segments[0].P, (VecPoint{320, 160}));
    EXPECT_EQ(g.Loops[0].Segments[1].C1, (VecPoint{14, 18}));
    EXPECT_EQ(g.GradFrom, (VecPoint{20, 40}));
    EXPECT_EQ(g.GradTo, (VecPoint{60, 80}));
    EXPECT_EQ(s.VectMode.OverlayRegions[0].Loops[0].Start, (VecPoint{200, 100}));
    EXPECT_EQ(s.VectMode.OverlayRegions[0].Area, 28);
    EXPECT_FLOAT_EQ(s.VectStroke, 2.5f);
    EXPECT_FLOAT_EQ(s.VectMode.PathWidth, 1.5f);
    EXPECT_FLOAT_EQ(s.VectMode.OverlayWidth, 2.5f);
    // The old arrays, which the archive and snapshots may share, are untouched.
    EXPECT_EQ(before[0].Loops[0].Start, (VecPoint{100, 50}));
    EXPECT_EQ(before[0].Area, 10);
}

TEST(FitVectorResultToImage, NothingForNilSameSizeOrEmptyResult) {
    PendingVectorResult r;
    r.StoreVectorResult(Regions({CurvedRegion(10)}), {}, 100, 50, 0, 1, VectorDrawMode{}, false);
    const RegionList before = r.State().VectRegions;
    FitVectorResultToImage(r, nullptr);
    FitVectorResultToImage(r, MakeImage(MakeSurface(100, 50)));
    // Sharing is a stricter check than equal values: it shows that neither call replaced the
    // region array.
    EXPECT_TRUE(r.State().VectRegions.SharesWith(before));
    PendingVectorResult none;
    // Nothing was stored, so there is no old width to scale from; the width must stay 0 and not
    // take the picture's 100.
    FitVectorResultToImage(none, MakeImage(MakeSurface(100, 50)));
    EXPECT_EQ(none.State().VectWidth, 0);
}

TEST(ScaleVectorResult, HalvingQuartersAreasRoundedAndKeepsPatchesAtLeastOnePixel) {
    PendingVectorResult r;
    VectorPatch wide = Patch(7, 9, 41, 1, Regions({RectRegion(0xFF000000u, 2, 2, 4, 4)}), FullMask(41, 1));
    wide.Stroke = 3;
    r.StoreVectorResult(Regions({RectRegion(0xFF000000u, 10, 20, 2, 5), RectRegion(0xFF000000u, 0, 0, 2, 7),
                                 RectRegion(0xFF000000u, 0, 0, 3, 6)}),
                        PatchList({wide}), 100, 60, 0, 2, VectorDrawMode{}, false);
    ScaleVectorResult(r, 50, 30, 0.5f, 0.5f);
    const VectorResultState s = r.State();
    EXPECT_EQ(s.VectRegions[0].Area, 2);  // 10 / 4 = 2.5 -> 2 (halves to even)
    EXPECT_EQ(s.VectRegions[1].Area, 4);  // 14 / 4 = 3.5 -> 4
    EXPECT_EQ(s.VectRegions[2].Area, 4);  // 18 / 4 = 4.5 -> 4
    EXPECT_EQ(s.VectRegions[0].Loops[0].Start, (VecPoint{5, 10}));
    EXPECT_FLOAT_EQ(s.VectStroke, 1);
    const VectorPatch& p = s.VectPatches[0];
    EXPECT_EQ(p.OffsetX, 4);  // 3.5 -> 4
    EXPECT_EQ(p.OffsetY, 4);  // 4.5 -> 4
    EXPECT_EQ(p.Width, 20);   // 20.5 -> 20
    EXPECT_EQ(p.Height, 1);   // 0.5 -> 0, kept at 1
    EXPECT_FLOAT_EQ(p.Stroke, 1.5f);
    EXPECT_EQ(p.Regions[0].Loops[0].Start, (VecPoint{1, 1}));
    EXPECT_EQ(p.MaskPngB64, wide.MaskPngB64);  // stretched when drawn
    EXPECT_EQ(s.VectBaseStamp, 1);             // no new stamp
    EXPECT_EQ(s.VectTopStamp, 2);
}

TEST(ScaleVectorResultForImage, OnlyForTheOwnerAndThenTheNewPictureOwnsIt) {
    PendingVectorResult r;
    const SharedPicture owner =
        r.StoreVectorResult(Regions({RectRegion(0xFFFF0000u, 0, 0, 50, 50)}), {}, 100, 100, 0, 0, VectorDrawMode{}, true);
    ASSERT_TRUE(owner);
    // Ownership goes by the picture object, not its pixels: an identical copy is refused.
    EXPECT_FALSE(ScaleVectorResultForImage(r, MakeImage(QImage(*owner)), 50, 50));
    // A zero width is refused even for the owner, and the 100 below shows that neither refusal
    // changed the result.
    EXPECT_FALSE(ScaleVectorResultForImage(r, owner, 0, 50));
    EXPECT_EQ(r.State().VectWidth, 100);
    const SharedPicture half = ScaleVectorResultForImage(r, owner, 50, 50);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->size(), QSize(50, 50));
    // The 50 x 50 square shrinks to 25 x 25, so (10, 10) is inside it and (40, 40) falls on the
    // background of 0, which is transparent.
    EXPECT_EQ(Pixel(half, 10, 10), 0xFFFF0000u);
    EXPECT_EQ(PixA(Pixel(half, 40, 40)), 0);
    EXPECT_EQ(r.Owner(), half);
    EXPECT_EQ(r.State().VectWidth, 50);
    EXPECT_TRUE(r.VectorResultMatchesImage(half));
}
