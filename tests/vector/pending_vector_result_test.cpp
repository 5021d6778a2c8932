/*
 * Exercises the life of a pending vector result: storing, patching, archiving, restoring, drawing
 * and handing over its picture. A store first archives the result it replaces, then takes the next
 * stamp for the new base and one more for each patch. Those stamps tie the tests together: the
 * base stamp names a generation in the archive, and the top stamp decides which patches show.
 * Restoring a generation leaves the top stamp alone, so undo and redo call RestoreVectorGeneration
 * and then SetTopStamp. Many tests store without rendering, which leaves the result without an
 * owner picture.
 */
#include "vector/pending_vector_result.h"

#include "vector_fixtures.h"

#include <gtest/gtest.h>

using namespace tq;
using namespace tq::test;

namespace {

// A square from (10, 10) to (30, 30), so in the pixel checks (20, 20) is ink and (2, 2) is
// backdrop.
RegionList OneSquare(uint32_t color = 0xFF336699u) { return Regions({RectRegion(color, 10, 10, 20, 20)}); }

// Without patches a store uses one stamp, so on a fresh object the counter ends at the number of
// calls. The last result stays pending and the ones before it go to the archive.
void StoreSquares(PendingVectorResult& r, int times) {
    for (int i = 0; i < times; ++i) r.StoreVectorResult(OneSquare(), {}, 100, 80, 0, 1, VectorDrawMode{}, false);
}

} // namespace

TEST(StoreVectorResult, StampsTheResultThenEachPatchOnAFreshList) {
    PendingVectorResult r;
    // Ten stores move the counter off zero, so the stamps expected below, 11 for the base and 12
    // to 14 for the patches in list order, show that numbering goes on from the counter.
    StoreSquares(r, 10);
    ASSERT_EQ(r.StampCounter(), 10);
    const PatchList patches({Patch(0, 0, 4, 4, {}, FullMask(4, 4)), Patch(1, 1, 4, 4, {}, FullMask(4, 4)),
                             Patch(2, 2, 4, 4, {}, FullMask(4, 4))});
    r.StoreVectorResult(OneSquare(), patches, 100, 80, 0, 1, VectorDrawMode{}, false);
    const VectorResultState s = r.State();
    EXPECT_EQ(s.VectBaseStamp, 11);
    ASSERT_EQ(s.VectPatches.size(), 3);
    EXPECT_EQ(s.VectPatches[0].Stamp, 12);
    EXPECT_EQ(s.VectPatches[1].Stamp, 13);
    EXPECT_EQ(s.VectPatches[2].Stamp, 14);
    EXPECT_EQ(s.VectTopStamp, 14);
    EXPECT_EQ(s.VectStampCounter, 14);
    // The caller's list (which the archive may share) keeps its stamps.
    EXPECT_EQ(patches[0].Stamp, 0);
    // Stamping writes to the patches, so the result needs a list of its own; regions get no stamp
    // and can stay shared.
    EXPECT_FALSE(s.VectPatches.SharesWith(patches));
    // The regions are shared, not copied.
    const RegionList regions = OneSquare();
    r.StoreVectorResult(regions, {}, 100, 80, 0, 1, VectorDrawMode{}, false);
    EXPECT_TRUE(r.State().VectRegions.SharesWith(regions));
}

TEST(StoreVectorResult, PassesAtLeastOneAndOverlayStampCleared) {
    PendingVectorResult r;
    VectorDrawMode mode;
    mode.OverlayPasses = 0;
    r.StoreVectorResult(OneSquare(), {}, 100, 80, 0xFFFFFFFFu, 1.25f, mode, false);
    EXPECT_EQ(r.State().VectMode.OverlayPasses, 1);
    EXPECT_EQ(r.State().VectOverlayStamp, 0);
    EXPECT_EQ(r.State().VectStroke, 1.25f);
    EXPECT_EQ(r.State().VectBackdrop, 0xFFFFFFFFu);
}

TEST(StoreVectorResult, RenderMakesTheOwnerAndAFailedRenderEmptiesTheResult) {
    PendingVectorResult r;
    const SharedPicture shown = r.StoreVectorResult(OneSquare(0xFFFF0000u), {}, 40, 40, 0xFFFFFFFFu, 0, VectorDrawMode{}, true);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->size(), QSize(40, 40));
    EXPECT_EQ(Pixel(shown, 20, 20), 0xFFFF0000u);
    EXPECT_EQ(Pixel(shown, 2, 2), 0xFFFFFFFFu);
    EXPECT_EQ(r.Owner(), shown);
    EXPECT_TRUE(r.VectorResultMatchesImage(shown));

    // A patch whose mask is no picture: nothing drawn, the result emptied, stamps kept.
    const PatchList bad({Patch(0, 0, 4, 4, OneSquare(), "garbage")});
    EXPECT_FALSE(r.StoreVectorResult(OneSquare(), bad, 40, 40, 0, 0, VectorDrawMode{}, true));
    const VectorResultState s = r.State();
    EXPECT_FALSE(s.VectOwnerImage);
    EXPECT_TRUE(s.VectRegions.empty());
    EXPECT_TRUE(s.VectPatches.empty());
    // The base took stamp 2 and the patch stamp 3 before the drawing failed, and neither is given
    // back, so a later store cannot reuse them.
    EXPECT_EQ(s.VectBaseStamp, 2);
    EXPECT_EQ(s.VectTopStamp, 3);
    // The earlier result is in the archive.
    ASSERT_EQ(r.Archive().size(), 1u);
    EXPECT_EQ(r.Archive()[0].BaseStamp, 1);

    // Without render the owner is cleared.
    r.SetOwner(shown);
    r.StoreVectorResult(OneSquare(), {}, 40, 40, 0, 0, VectorDrawMode{}, false);
    EXPECT_FALSE(r.Owner());
}

TEST(ArchiveVectorGeneration, TwiceWithoutANewStampKeepsOneEntryWithTheNewerState) {
    PendingVectorResult r;
    r.StoreVectorResult(OneSquare(), {}, 100, 80, 0, 1, VectorDrawMode{}, false);
    r.ArchiveVectorGeneration();
    // The commit adds a patch but leaves the base stamp at 1. The archive goes by the base stamp,
    // so the second call replaces the entry made before the patch instead of adding one.
    r.CommitPatch(Patch(0, 0, 4, 4, OneSquare(), FullMask(4, 4)), nullptr);
    r.ArchiveVectorGeneration();
    const std::vector<VectorGeneration> a = r.Archive();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].BaseStamp, 1);
    EXPECT_EQ(a[0].Patches.size(), 1);
}

TEST(ArchiveVectorGeneration, NothingWithoutAStampOrContent) {
    PendingVectorResult r;
    r.ArchiveVectorGeneration();
    EXPECT_TRUE(r.Archive().empty());
    r.StoreVectorResult({}, {}, 100, 80, 0, 1, VectorDrawMode{}, false);
    r.ArchiveVectorGeneration();
    EXPECT_TRUE(r.Archive().empty());
}

TEST(ArchiveVectorGeneration, SixtyFiveEntriesLoseTheOldest) {
    PendingVectorResult r;
    StoreSquares(r, 65);  // 64 archived, the 65th pending
    ASSERT_EQ(r.Archive().size(), 64u);
    EXPECT_EQ(r.Archive().front().BaseStamp, 1);
    StoreSquares(r, 1);  // appends the 65th: the smallest stamp goes
    const std::vector<VectorGeneration> a = r.Archive();
    ASSERT_EQ(a.size(), 64u);
    EXPECT_EQ(a.front().BaseStamp, 2);
    EXPECT_EQ(a.back().BaseStamp, 65);
}

TEST(ArchiveVectorGeneration, ByteBoundKeepsTwoButTrimsThree) {
    PendingVectorResult r;
    // A mask text of 20 MiB counts 40 MiB.
    const QByteArray big(20 * 1024 * 1024, 'A');
    auto storeBig = [&] {
        // Rendering is off, so the mask text is counted but need not be a picture.
        r.StoreVectorResult({}, PatchList({Patch(0, 0, 4, 4, {}, big)}), 100, 80, 0, 1, VectorDrawMode{}, false);
    };
    storeBig();
    storeBig();
    storeBig();  // archives two of 40 MiB: 80 MiB, but only two entries
    std::vector<VectorGeneration> a = r.Archive();
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].Bytes, 40 * 1024 * 1024);
    storeBig();  // a third: the oldest goes
    a = r.Archive();
    // Three entries came to 120 MiB. Trimming stops at two entries, still 80 MiB, so the byte
    // bound does not empty the archive.
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].BaseStamp, 3);  // stamps 1 (+patch 2), 3 (+4), 5 (+6)
    EXPECT_EQ(a[1].BaseStamp, 5);
}

TEST(RestoreVectorGeneration, PicksTheNewestOldEnoughGeneration) {
    PendingVectorResult r;
    r.StoreVectorResult(OneSquare(0xFF000001u), {}, 100, 80, 0, 1, VectorDrawMode{}, false);  // 1
    r.StoreVectorResult(OneSquare(0xFF000002u), {}, 100, 80, 0, 1, VectorDrawMode{}, false);  // 2
    r.StoreVectorResult(OneSquare(0xFF000003u), {}, 200, 80, 0, 1, VectorDrawMode{}, false);  // 3
    r.StoreVectorResult(OneSquare(0xFF000004u), {}, 100, 80, 0, 1, VectorDrawMode{}, false);  // 4
    r.SetTopStamp(4);
    EXPECT_FALSE(r.RestoreVectorGeneration(0));
    EXPECT_FALSE(r.RestoreVectorGeneration(-3));
    // Equal to the current generation: true, nothing copied back.
    EXPECT_TRUE(r.RestoreVectorGeneration(4));
    EXPECT_EQ(r.State().VectRegions[0].Color, 0xFF000004u);
    // Between stamps: the older generation, the top stamp left to the caller.
    r.ArchiveAndEmpty();
    r.StoreVectorResult(OneSquare(0xFF000005u), {}, 100, 80, 0, 1, VectorDrawMode{}, false);  // 5
    r.StoreVectorResult(OneSquare(0xFF000007u), {}, 100, 80, 0, 1, VectorDrawMode{}, false);  // 6
    // Of the bases 1 to 6, the newest not above 3 is 3. Result 6 was still pending and in no
    // archive entry, so without archiving it here the way back to 6 would be lost.
    EXPECT_TRUE(r.RestoreVectorGeneration(3));
    VectorResultState s = r.State();
    EXPECT_EQ(s.VectBaseStamp, 3);
    EXPECT_EQ(s.VectWidth, 200);
    EXPECT_EQ(s.VectRegions[0].Color, 0xFF000003u);
    EXPECT_EQ(s.VectTopStamp, 6);
    // The state restored from was archived first.
    EXPECT_TRUE(r.RestoreVectorGeneration(6));
    EXPECT_EQ(r.State().VectRegions[0].Color, 0xFF000007u);
    // Below every stamp of a trimmed archive: false.
    PendingVectorResult trimmed;
    // Seventy stores archive 69 results and keep the newest 64, stamps 6 to 69, with 70 pending.
    // Nothing is as old as 5, while 7 is still there.
    StoreSquares(trimmed, 70);
    EXPECT_FALSE(trimmed.RestoreVectorGeneration(5));
    EXPECT_TRUE(trimmed.RestoreVectorGeneration(7));
}

TEST(VectorPatches, HiddenByUndoShownByRedoDroppedByANewPatch) {
    PendingVectorResult r;
    r.StoreVectorResult(OneSquare(), {}, 100, 80, 0, 1, VectorDrawMode{}, false);
    const int beforeStroke = r.TopStamp();  // what the history keeps for the picture
    // The patch gets the next stamp and the top stamp rises to it, 1 before and 2 after, while the
    // base stamp stays. That pair is enough to undo and redo within one generation.
    r.CommitPatch(Patch(0, 0, 8, 8, OneSquare(0xFF00FF00u), FullMask(8, 8)), nullptr);
    const int afterStroke = r.TopStamp();
    ASSERT_GT(afterStroke, beforeStroke);
    EXPECT_EQ(r.SnapshotVectorResult().Live.size(), 1);

    // Undo: the same generation, the patch above the top stamp.
    ASSERT_TRUE(r.RestoreVectorGeneration(beforeStroke));
    // Restoring does not touch the top stamp, so this call is what hides the patch: its stamp 2 is
    // above 1. It stays in VectPatches for a redo and drops out of the live list.
    r.SetTopStamp(beforeStroke);
    EXPECT_EQ(r.State().VectPatches.size(), 1);
    EXPECT_EQ(r.SnapshotVectorResult().Live.size(), 0);
    // Redo shows it again.
    ASSERT_TRUE(r.RestoreVectorGeneration(afterStroke));
    r.SetTopStamp(afterStroke);
    EXPECT_EQ(r.SnapshotVectorResult().Live.size(), 1);
    // Undo, then a new patch: the hidden one goes for good.
    r.RestoreVectorGeneration(beforeStroke);
    r.SetTopStamp(beforeStroke);
    r.CommitPatch(Patch(2, 2, 8, 8, OneSquare(0xFF0000FFu), FullMask(8, 8)), nullptr);
    const VectorResultState s = r.State();
    ASSERT_EQ(s.VectPatches.size(), 1);
    EXPECT_EQ(s.VectPatches[0].OffsetX, 2);
    // The counter does not go back with an undo, so the new patch gets 3 and not the 2 of the
    // dropped one. A stamp kept in the history thus cannot come to mean another patch.
    EXPECT_EQ(s.VectPatches[0].Stamp, afterStroke + 1);
    EXPECT_EQ(s.VectTopStamp, afterStroke + 1);
    EXPECT_EQ(s.VectBaseStamp, beforeStroke);
}

TEST(DrawVectorResult, BuilderRunsOnceAndTheSlotIsStoredWithAWhiteBackdrop) {
    PendingVectorResult r;
    int calls = 0;
    VectorStrokeSlot slot;
    // The drawn picture takes its size from this source picture, and the regions are left out of
    // the slot so that they must come from the builder.
    slot.VectStrokeSource = MakeImage(MakeSurface(30, 20));
    slot.VectStrokeWidth = 1.0f;
    slot.VectStrokeBuilder = [&] {
        ++calls;
        return OneSquare();
    };
    r.SetStrokeSlot(slot);
    const SharedPicture first = r.DrawVectorResult(true);
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), QSize(30, 20));
    EXPECT_EQ(Pixel(first, 2, 2), 0xFFFFFFFFu);
    const VectorResultState s = r.State();
    EXPECT_EQ(s.VectBackdrop, 0xFFFFFFFFu);
    EXPECT_EQ(s.VectStroke, 1.0f);
    EXPECT_EQ(s.VectMode.PathWidth, 1.0f);
    EXPECT_EQ(s.VectMode.OverlayOpacity, 1.0f);
    EXPECT_EQ(s.VectOwnerImage, first);
    EXPECT_TRUE(r.DrawVectorResult(false) == nullptr);
    EXPECT_EQ(calls, 1);

    // A builder that makes nothing: nil, the pending result unchanged, never called again.
    PendingVectorResult empty;
    int emptyCalls = 0;
    slot.VectStrokeBuilder = [&] {
        ++emptyCalls;
        return RegionList{};
    };
    empty.SetStrokeSlot(slot);
    EXPECT_FALSE(empty.DrawVectorResult(true));
    EXPECT_FALSE(empty.DrawVectorResult(true));
    EXPECT_EQ(emptyCalls, 1);
    EXPECT_EQ(empty.StampCounter(), 0);
    // No picture in the slot: nil.
    PendingVectorResult noSource;
    noSource.SetStrokeSlot(VectorStrokeSlot{nullptr, OneSquare(), nullptr, true, 1.0f});
    EXPECT_FALSE(noSource.DrawVectorResult(true));
}

TEST(VectorResultMatchesImage, OnlyTheOwnerOfTheRightSizeWithContent) {
    PendingVectorResult r;
    const SharedPicture owner = r.StoreVectorResult(OneSquare(), {}, 40, 30, 0, 0, VectorDrawMode{}, true);
    ASSERT_TRUE(owner);
    EXPECT_TRUE(r.VectorResultMatchesImage(owner));
    EXPECT_FALSE(r.VectorResultMatchesImage(nullptr));
    EXPECT_FALSE(r.VectorResultMatchesImage(MakeImage(QImage(*owner))));  // equal pixels, another picture
    const SharedPicture otherSize = MakeImage(MakeSurface(41, 30));
    r.SetOwner(otherSize);
    EXPECT_FALSE(r.VectorResultMatchesImage(otherSize));
    r.SetOwner(owner);
    r.ArchiveAndEmpty();  // the start of a run: no content, no owner
    // The owner is set again so that the missing content, not a missing owner, is what makes the
    // match fail.
    r.SetOwner(owner);
    EXPECT_FALSE(r.VectorResultMatchesImage(owner));
}

TEST(PendingVectorResult, RunStartArchivesAndEmptiesAndCommitTakesOwnership) {
    PendingVectorResult r;
    VectorDrawMode mode;
    // Overlay regions live in the mode, so they show whether the start of a run clears them along
    // with the regions and patches.
    mode.OverlayRegions = OneSquare();
    r.StoreVectorResult(OneSquare(), PatchList({Patch(0, 0, 4, 4, {}, FullMask(4, 4))}), 40, 30, 0, 0, mode, false);
    r.SetStrokeSlot(VectorStrokeSlot{MakeImage(MakeSurface(40, 30)), OneSquare(), nullptr, true, 1.0f});
    r.ArchiveAndEmpty();
    VectorResultState s = r.State();
    EXPECT_TRUE(s.VectRegions.empty());
    EXPECT_TRUE(s.VectPatches.empty());
    EXPECT_TRUE(s.VectMode.OverlayRegions.empty());
    EXPECT_EQ(s.VectBaseStamp, 0);
    EXPECT_EQ(r.Archive().size(), 1u);

    const SharedPicture picture = MakeImage(MakeSurface(40, 30));
    r.CommitRun(100, picture);  // no regions, not Vectorize: no owner, the slot goes
    EXPECT_FALSE(r.Owner());
    EXPECT_FALSE(r.StrokeSlot().VectStrokeSource);
    r.CommitRun(505, picture);  // Vectorize owns its picture even without regions
    EXPECT_EQ(r.Owner(), picture);

    r.SetStrokeSlot(VectorStrokeSlot{picture, OneSquare(), nullptr, true, 1.0f});
    // A store without render clears the owner left by the commit of 505, so the owner checked
    // below must come from the next commit. The store has to run before CommitRun, which looks at
    // the pending regions.
    r.StoreVectorResult(OneSquare(), {}, 40, 30, 0, 0, VectorDrawMode{}, false);
    r.CommitRun(506, picture);  // a painter keeps its slot; regions make the owner
    EXPECT_EQ(r.Owner(), picture);
    EXPECT_TRUE(r.StrokeSlot().VectStrokeSource);
}

TEST(VectorResultBytes, CountsRegionsLoopsSegmentsAndMaskText) {
    VectorRegion two = Region(0xFF000000u, {Rect(0, 0, 1, 1), Polygon({{0, 0}, {1, 0}, {1, 1}})});
    const RegionList list = Regions({two, RectRegion(0xFF000000u, 0, 0, 2, 2)});
    // 2 regions, 3 loops, 3 + 2 + 3 segments.
    EXPECT_EQ(RegionListBytes(list), 2 * 48 + 3 * 16 + 8 * 28);
    VectorGeneration g;
    g.Regions = list;
    g.Mode.OverlayRegions = Regions({RectRegion(0xFF000000u, 0, 0, 2, 2)});
    g.Patches = PatchList({Patch(0, 0, 1, 1, Regions({RectRegion(0, 0, 0, 1, 1)}), QByteArray(10, 'x'))});
    // The overlay and the patch add one region with one loop of three segments each, 48 + 16 + 84
    // = 148 bytes, and the mask's ten characters count two bytes apiece: 368 + 296 + 20 = 684.
    EXPECT_EQ(VectorResultBytes(g), RegionListBytes(list) + 2 * (48 + 16 + 3 * 28) + 20);
}
