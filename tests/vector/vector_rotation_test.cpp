/*
 * Checks how a stored vector result is turned in place: its size, backdrop, outlines, gradients,
 * and patches with their masks. A test stores a result, takes the target size from RotatedSize or
 * states it, calls RotateVectorResult, and then reads State or renders the result. The backdrop
 * can stay a plain fill only while the turned frame still covers the whole target, which is the
 * question FrameLeavesPicture answers. Patches are checked against RotatedPatchBounds, which has
 * its own test.
 */
#include "vector/vector_rotation.h"

#include "gfx/rotated_size.h"
#include "vector/patch_mask.h"
#include "vector/pending_vector_result.h"
#include "vector/vector_rendering.h"
#include "vector_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tq;
using namespace tq::test;

namespace {

// Compares each axis separately, not the distance. The coordinates are single precision and go
// through a rotation, so exact equality would be too strict.
void ExpectNear(VecPoint a, VecPoint b, float tolerance = 1e-3f) {
    EXPECT_NEAR(a.X, b.X, tolerance);
    EXPECT_NEAR(a.Y, b.Y, tolerance);
}

} // namespace

TEST(RotateVectorResult, QuarterTurnSwapsTheSizeKeepsTheBackdropAndTurnsAboutTheCentres) {
    PendingVectorResult r;
    VectorRegion g = RectRegion(0xFF0000FFu, 600, 400, 100, 50);
    g.Color2 = 0xFFFF0000u;
    // The gradient runs along the region's top edge, so after the turn its ends must match Start
    // and the end of the first segment.
    g.GradFrom = {600, 400};
    g.GradTo = {700, 400};
    r.StoreVectorResult(Regions({g}), {}, 1200, 800, 0xFFFFFFFFu, 1, VectorDrawMode{}, false);
    const QSize size = RotatedSize(1200, 800, 90, false);
    ASSERT_EQ(size, QSize(800, 1200));
    // Positive angles turn clockwise on screen, with y pointing down. About the centres (600, 400)
    // and (400, 600), a point (x, y) goes to (800 - y, x).
    ASSERT_TRUE(RotateVectorResult(r, size.width(), size.height(), 90));
    const VectorResultState s = r.State();
    EXPECT_EQ(s.VectWidth, 800);
    EXPECT_EQ(s.VectHeight, 1200);
    EXPECT_EQ(s.VectBackdrop, 0xFFFFFFFFu);  // the frame stays inside: still a background fill
    ASSERT_EQ(s.VectRegions.size(), 1);
    const VectorLoop& loop = s.VectRegions[0].Loops[0];
    ExpectNear(loop.Start, {400, 600});            // the centre to the centre
    ExpectNear(loop.Segments[0].P, {400, 700});    // (700, 400): 100 right -> 100 down
    ExpectNear(loop.Segments[1].P, {350, 700});    // (700, 450): 50 down -> 50 left
    // The gradient turns with the outline.
    ExpectNear(s.VectRegions[0].GradFrom, {400, 600});
    ExpectNear(s.VectRegions[0].GradTo, {400, 700});
    // Still 100 x 50: a turn does not change the area.
    EXPECT_EQ(s.VectRegions[0].Area, 5000);
}

TEST(RotateVectorResult, TenDegreesWithoutCropMakesTheBackdropARegionAndClearsTheCorners) {
    PendingVectorResult r;
    r.StoreVectorResult(Regions({RectRegion(0xFFFF0000u, 50, 30, 20, 20)}), {}, 120, 80, 0xFF00FF00u, 0, VectorDrawMode{},
                        false);
    const QSize size = RotatedSize(120, 80, 10, false);
    ASSERT_TRUE(RotateVectorResult(r, size.width(), size.height(), 10));
    const VectorResultState s = r.State();
    EXPECT_EQ(s.VectWidth, size.width());
    // With the backdrop left as a fill, the corners outside the turned frame would be painted too.
    // It is cleared, and its colour moves to a region.
    EXPECT_EQ(s.VectBackdrop, 0u);
    ASSERT_EQ(s.VectRegions.size(), 2);
    // The backdrop's region must come first, so that it is drawn beneath the others; its area is
    // the whole old frame, 9600.
    EXPECT_EQ(s.VectRegions[0].Color, 0xFF00FF00u);
    EXPECT_EQ(s.VectRegions[0].Area, 120 * 80);
    EXPECT_EQ(s.VectRegions[1].Color, 0xFFFF0000u);
    const SharedPicture p = RenderVectorResultToImage(r, size.width(), size.height(), true);
    ASSERT_TRUE(p);
    EXPECT_EQ(PixA(Pixel(p, 0, 0)), 0);
    EXPECT_EQ(PixA(Pixel(p, size.width() - 1, size.height() - 1)), 0);
    // The red square is centred on the picture and reaches about 12 pixels up from the centre once
    // turned. This point is about 20 above the centre, between the square and the frame's top
    // edge.
    EXPECT_EQ(Pixel(p, size.width() / 2, 5 + size.height() / 4), 0xFF00FF00u);
}

TEST(RotateVectorResult, TenDegreesWithCropKeepsTheBackdropAFill) {
    PendingVectorResult r;
    r.StoreVectorResult(Regions({RectRegion(0xFFFF0000u, 50, 30, 20, 20)}), {}, 120, 80, 0xFF00FF00u, 0, VectorDrawMode{},
                        false);
    const QSize size = RotatedSize(120, 80, 10, true);
    ASSERT_TRUE(RotateVectorResult(r, size.width(), size.height(), 10));
    // The cropped size lies inside the turned frame, so no corner is uncovered and no region has
    // to be added.
    EXPECT_EQ(r.State().VectBackdrop, 0xFF00FF00u);
    EXPECT_EQ(r.State().VectRegions.size(), 1);
}

TEST(FrameLeavesPicture, Cases) {
    // The turned frame fits the target exactly here, so rounding in the rotation must not count as
    // leaving it.
    EXPECT_FALSE(FrameLeavesPicture(MakeVectorRotation(1200, 800, 800, 1200, 90), 1200, 800, 800, 1200));
    const QSize box = RotatedSize(120, 80, 10, false), crop = RotatedSize(120, 80, 10, true);
    // The uncropped box is larger than the turned frame and has empty corners; the cropped size
    // has none.
    EXPECT_TRUE(FrameLeavesPicture(MakeVectorRotation(120, 80, box.width(), box.height(), 10), 120, 80, box.width(), box.height()));
    EXPECT_FALSE(FrameLeavesPicture(MakeVectorRotation(120, 80, crop.width(), crop.height(), 10), 120, 80, crop.width(), crop.height()));
}

TEST(RotatedPatchBounds, HoldsTheTurnedCornersAndMayGrowByAPixelOnAQuarterTurn) {
    // A patch at (10, 20), 30 x 40, in a 1200 x 800 result turned by 90 degrees: exactly
    // x 740..780, y 10..40; single precision may add a pixel.
    const VectorRotation r = MakeVectorRotation(1200, 800, 800, 1200, 90);
    // The arguments are the left, top, right and bottom edges, not a size: 10 + 30 = 40 and 20 +
    // 40 = 60.
    const QRect box = RotatedPatchBounds(10, 20, 40, 60, r);
    EXPECT_LE(box.left(), 740);
    EXPECT_GE(box.left(), 739);
    EXPECT_LE(box.top(), 10);
    EXPECT_GE(box.top(), 9);
    // Uses x + width because QRect::right() is one less than that; bottom() is the same.
    EXPECT_GE(box.x() + box.width(), 780);
    EXPECT_LE(box.x() + box.width(), 781);
    EXPECT_GE(box.y() + box.height(), 40);
    EXPECT_LE(box.y() + box.height(), 41);
    // Never below one pixel.
    const QRect dot = RotatedPatchBounds(5, 5, 5, 5, MakeVectorRotation(10, 10, 10, 10, 0.0f));
    EXPECT_EQ(dot.size(), QSize(1, 1));
}

TEST(RotateVectorResult, PatchesGetTheirNewBoxAndATurnedMaskOfItsSize) {
    PendingVectorResult r;
    r.StoreVectorResult(Regions({RectRegion(0xFFFF0000u, 0, 0, 10, 10)}), {}, 1200, 800, 0, 0, VectorDrawMode{}, false);
    // Mask covering the patch's left half.
    VectorPatch p = Patch(10, 20, 30, 40, Regions({RectRegion(0xFF00FF00u, 0, 0, 30, 40)}),
                          MaskText(30, 40, [](int x, int) { return x < 15 ? 255 : 0; }));
    r.CommitPatch(p, nullptr);
    const int stamp = r.State().VectPatches[0].Stamp;
    ASSERT_TRUE(RotateVectorResult(r, 800, 1200, 90));
    const VectorPatch& q = r.State().VectPatches[0];
    // The turn rewrites the patch but keeps its stamp, so its place relative to the top stamp is
    // unchanged.
    EXPECT_EQ(q.Stamp, stamp);
    const VectorRotation rot = MakeVectorRotation(1200, 800, 800, 1200, 90);
    const QRect box = RotatedPatchBounds(10, 20, 40, 60, rot);
    EXPECT_EQ(QRect(q.OffsetX, q.OffsetY, q.Width, q.Height), box);
    const std::vector<uint8_t> mask = DecodePatchMask(q.MaskPngB64, q.Width, q.Height);
    // The lookup below indexes row by row with the new width, so the mask must have exactly one
    // byte for each pixel of the new box.
    ASSERT_EQ(mask.size(), size_t(q.Width) * q.Height);
    // The patch's left half (x 10..25 in the result) turns into the lower half of y 10..40
    // (a point 15 right of the patch's left edge goes 15 down from its top after the turn).
    auto at = [&](int rx, int ry) { return mask[size_t(ry - q.OffsetY) * q.Width + (rx - q.OffsetX)]; };
    // Both samples are 10 pixels from the mask's edge, which is now at y = 25, so resampling and a
    // box grown by one pixel cannot change them.
    EXPECT_EQ(at(760, 15), 255);  // from (15, 40): covered
    EXPECT_EQ(at(760, 35), 0);    // from (35, 40): not
    // The patch's regions are in the new box's coordinates: its old corner (10, 20) is
    // now at (780, 10) in the result.
    const VecPoint start = q.Regions[0].Loops[0].Start;
    // Adding the offset gives result coordinates: (10, 20) goes to (800 - 20, 10). The old top
    // left corner is now the top right one.
    EXPECT_NEAR(start.X + q.OffsetX, 780, 1e-3);
    EXPECT_NEAR(start.Y + q.OffsetY, 10, 1e-3);
}

TEST(RotateVectorResult, AnUndecodableMaskChangesNothing) {
    PendingVectorResult r;
    r.StoreVectorResult(Regions({RectRegion(0xFFFF0000u, 0, 0, 10, 10)}), {}, 100, 80, 0xFFFFFFFFu, 0, VectorDrawMode{}, false);
    // This text does not decode to a mask, so the patch cannot be turned and the whole rotation
    // has to fail.
    r.CommitPatch(Patch(1, 1, 5, 5, {}, "nope"), nullptr);
    const VectorResultState before = r.State();
    EXPECT_FALSE(RotateVectorResult(r, 80, 100, 90));
    const VectorResultState after = r.State();
    EXPECT_EQ(after.VectWidth, 100);
    // Shared storage, not merely equal values: on failure the regions and patches must be the same
    // arrays as before, with nothing half turned.
    EXPECT_TRUE(after.VectRegions.SharesWith(before.VectRegions));
    EXPECT_TRUE(after.VectPatches.SharesWith(before.VectPatches));
}
