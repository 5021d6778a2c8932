/*
 * Checks how AddOutlineOverlay joins the pending vector result with an earlier generation from its
 * archive, one side being fills and the other outlines. StoreOutlines and StoreFills store a
 * result and return its base stamp, which a test later passes in to name the archived side. The
 * order of the stores matters: the last one is pending and the earlier ones are found by stamp.
 * The tests then read State to see which regions, colour, width and number of passes the joined
 * result has, or that a refused call returned false.
 */
#include "vector/outline_overlay.h"

#include "vector/pending_vector_result.h"
#include "vector_fixtures.h"

#include <gtest/gtest.h>

using namespace tq;
using namespace tq::test;

namespace {

// The backdrop and stroke that StoreFills adds to these regions differ from those of
// StoreOutlines, so a test can tell which generation they were taken from.
RegionList Fills() { return Regions({RectRegion(0xFFFF0000u, 10, 10, 20, 20), RectRegion(0xFF00FF00u, 30, 10, 20, 20)}); }
RegionList OtherOutlines() { return Regions({RectRegion(0xFF000000u, 11, 10, 20, 20)}); }

VectorDrawMode OutlinesMode() {
    VectorDrawMode m;
    m.PathsOnly = true;
    m.PathColor = 0xFF000000u;
    m.PathWidth = 2;
    return m;
}

int StoreOutlines(PendingVectorResult& r, const RegionList& regions) {
    r.StoreVectorResult(regions, {}, 60, 40, 0, 0, OutlinesMode(), false);
    return r.BaseStamp();
}
int StoreFills(PendingVectorResult& r) {
    r.StoreVectorResult(Fills(), {}, 60, 40, 0xFFFFFFFFu, 1.25f, VectorDrawMode{}, false);
    return r.BaseStamp();
}

} // namespace

TEST(SameRegionGeometry, ComparesOutlinesOnly) {
    RegionList a = Fills();
    std::vector<VectorRegion> recoloured = a.Copy();
    recoloured[0].Color = 0xFF0000FFu;
    recoloured[0].Area = 99;
    EXPECT_TRUE(SameRegionGeometry(a, RegionList(recoloured)));
    EXPECT_FALSE(SameRegionGeometry(a, OtherOutlines()));
    std::vector<VectorRegion> nudged = a.Copy();
    // A shift of 0.0001 is already a different outline. The 30.000001f below rounds to the next
    // float after 30, about 0.000002 away, and still counts as equal.
    nudged[1] = RectRegion(0xFF00FF00u, 30.0001f, 10, 20, 20);
    EXPECT_FALSE(SameRegionGeometry(a, RegionList(nudged)));
    std::vector<VectorRegion> tiny = a.Copy();
    tiny[1] = RectRegion(0xFF00FF00u, 30.000001f, 10, 20, 20);  // within float tolerance
    EXPECT_TRUE(SameRegionGeometry(a, RegionList(tiny)));
    EXPECT_TRUE(SameRegionGeometry({}, {}));
}

TEST(AddOutlineOverlay, OutlinesOntoFillsThenAgainAddsAPass) {
    PendingVectorResult r;
    const int outlines = StoreOutlines(r, OtherOutlines());
    StoreFills(r);
    ASSERT_TRUE(AddOutlineOverlay(r, outlines, true, 0.8f));
    VectorResultState s = r.State();
    EXPECT_TRUE(s.VectMode.Overlay);
    EXPECT_FALSE(s.VectMode.OverlayUnder);
    EXPECT_TRUE(s.VectMode.OverlayMultiply);
    EXPECT_EQ(s.VectMode.OverlayPasses, 1);
    EXPECT_FLOAT_EQ(s.VectMode.OverlayOpacity, 0.8f);
    EXPECT_EQ(s.VectMode.OverlayColor, 0xFF000000u);
    EXPECT_FLOAT_EQ(s.VectMode.OverlayWidth, 2);
    EXPECT_EQ(s.VectMode.OverlayRegions.size(), 1);
    EXPECT_EQ(s.VectOverlayStamp, outlines);
    // The outlines took stamp 1 and the fills 2, so the joined result is a new generation with
    // stamp 3.
    EXPECT_EQ(s.VectBaseStamp, 3);
    EXPECT_EQ(s.VectTopStamp, 3);
    EXPECT_FALSE(s.VectMode.PathsOnly);
    // Again with an opacity within 0.005: a second pass, a new stamp.
    ASSERT_TRUE(AddOutlineOverlay(r, outlines, true, 0.803f));
    s = r.State();
    EXPECT_EQ(s.VectMode.OverlayPasses, 2);
    EXPECT_EQ(s.VectBaseStamp, 4);
    // The state before the second pass is archived.
    bool found = false;
    // Each pass replaces the pending result, so the one-pass state with stamp 3 must still be
    // found here after stamp 4 was given out.
    for (const VectorGeneration& g : r.Archive()) found |= g.BaseStamp == 3 && g.Mode.OverlayPasses == 1;
    EXPECT_TRUE(found);
}

TEST(AddOutlineOverlay, PendingOutlinesGoUnderTheFillsThenComeOverAtFullOpacity) {
    PendingVectorResult r;
    const int fills = StoreFills(r);
    const int outlines = StoreOutlines(r, OtherOutlines());
    ASSERT_TRUE(AddOutlineOverlay(r, fills, true, 1.0f));
    VectorResultState s = r.State();
    EXPECT_FALSE(s.VectMode.PathsOnly);
    // The archived fills become the base again together with their own backdrop and stroke, and
    // the outlines that were pending move into the overlay with their colour.
    EXPECT_TRUE(SameRegionGeometry(s.VectRegions, Fills()));
    EXPECT_EQ(s.VectBackdrop, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(s.VectStroke, 1.25f);
    EXPECT_TRUE(s.VectMode.OverlayUnder);
    EXPECT_TRUE(SameRegionGeometry(s.VectMode.OverlayRegions, OtherOutlines()));
    EXPECT_EQ(s.VectMode.OverlayColor, 0xFF000000u);
    EXPECT_EQ(s.VectMode.OverlayPasses, 1);

    // Naming the outlines' stamp now asks for the overlay already present: it moves from under the
    // fills to over them, and the passes go from 1 to 2.
    ASSERT_TRUE(AddOutlineOverlay(r, outlines, true, 1.0f));
    s = r.State();
    EXPECT_FALSE(s.VectMode.OverlayUnder);
    EXPECT_EQ(s.VectMode.OverlayPasses, 2);
    EXPECT_EQ(s.VectOverlayStamp, outlines);
}

TEST(AddOutlineOverlay, OutlinesOfTheSameRegionsKeepNoRegionsOfTheirOwn) {
    PendingVectorResult r;
    const int outlines = StoreOutlines(r, Fills());
    StoreFills(r);
    ASSERT_TRUE(AddOutlineOverlay(r, outlines, false, 0.5f));
    // The outlines have the geometry of the base regions, so the overlay's list stays empty
    // instead of holding a second copy.
    EXPECT_TRUE(r.State().VectMode.OverlayRegions.empty());
}

TEST(AddOutlineOverlay, RefusedWithoutAMatchingGeneration) {
    PendingVectorResult r;
    EXPECT_FALSE(AddOutlineOverlay(r, 1, false, 1));  // nothing pending
    const int outlines = StoreOutlines(r, OtherOutlines());
    StoreFills(r);
    EXPECT_FALSE(AddOutlineOverlay(r, outlines + 100, false, 1));  // no such generation
    // Both fills: no side is the outlines.
    PendingVectorResult twoFills;
    const int first = StoreFills(twoFills);
    StoreFills(twoFills);
    EXPECT_FALSE(AddOutlineOverlay(twoFills, first, false, 1));
    // Another size.
    PendingVectorResult sizes;
    // Width 61 against the 60 of StoreFills: one pixel is enough for a refusal.
    sizes.StoreVectorResult(OtherOutlines(), {}, 61, 40, 0, 0, OutlinesMode(), false);
    const int other = sizes.BaseStamp();
    StoreFills(sizes);
    EXPECT_FALSE(AddOutlineOverlay(sizes, other, false, 1));
    // Patches on the pending result.
    PendingVectorResult patched;
    const int o = StoreOutlines(patched, OtherOutlines());
    StoreFills(patched);
    patched.CommitPatch(Patch(0, 0, 4, 4, {}, FullMask(4, 4)), nullptr);
    // Read after the patch is committed, so the comparison below covers the refused call alone: it
    // must not use up a stamp.
    const int before = patched.StampCounter();
    EXPECT_FALSE(AddOutlineOverlay(patched, o, false, 1));
    EXPECT_EQ(patched.StampCounter(), before);
    // The outlines' generation trimmed from the archive.
    PendingVectorResult trimmed;
    const int gone = StoreOutlines(trimmed, OtherOutlines());
    // Seventy further stores push the outlines, the oldest generation, out of the archive, so
    // their stamp no longer finds anything.
    for (int i = 0; i < 70; ++i) StoreFills(trimmed);
    EXPECT_FALSE(AddOutlineOverlay(trimmed, gone, false, 1));
    EXPECT_FALSE(trimmed.State().VectMode.Overlay);
}
