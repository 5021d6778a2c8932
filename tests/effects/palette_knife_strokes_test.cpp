// The palette knife's strokes reach the pending vector result: a full run fills its
// stroke slot (and, with the vector drawing as the output, makes them the pending
// result at once); a preview leaves the slot alone.
#include "effects/effect_table.h"
#include "effects/effect_test_pictures.h"
#include "effects/oldpaint/old_painting_entries.h"
#include "effects/oldpaint/vector_stroke_slot.h"

#include "core/picture_repository.h"
#include "engine/effect_sync_run.h"
#include "vector/pending_vector_result.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

// Runs effect 309 on a small photo and reads what it leaves in the shared vector result: the
// stroke slot, and the pending drawing when the vector output is chosen. The repository is created
// once for the suite, while the vector result is reset around each test and the choices hook is
// removed afterwards, so no test sees another's strokes or choices. A separate test without the
// fixture checks by hand-made numbers how one stroke becomes a vector region.
class PaletteKnifeStrokes309 : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CreateRepository(); }
    static void TearDownTestSuite() { FreeRepository(); }
    void SetUp() override {
        InstallBuiltInEffects();
        TheVectorResult().Reset();
    }
    void TearDown() override {
        // Done here and not at the end of a test, because a failed ASSERT leaves the test early
        // but TearDown still runs.
        InstallOldPaintingChoicesHook({});
        TheVectorResult().Reset();
    }
};

TEST_F(PaletteKnifeStrokes309, AFullRunFillsTheStrokeSlotAPreviewNever) {
    const SharedPicture photo = testing::Photo("coffee.png", 200);
    QImage dest = MakeSurface(photo->width(), photo->height());
    ProcessEffectOnSurface(photo, dest, 309, 8, 31, 5, 100, 12, true);
    EXPECT_TRUE(TheVectorResult().StrokeSlot().VectStrokeRegions.empty());

    // The same call with only the preview flag changed, so the flag alone accounts for the filled
    // slot.
    ProcessEffectOnSurface(photo, dest, 309, 8, 31, 5, 100, 12, false);
    const VectorStrokeSlot slot = TheVectorResult().StrokeSlot();
    // Fatal, as the first region is read further down and must exist.
    ASSERT_GT(slot.VectStrokeRegions.size(), 20);
    ASSERT_TRUE(slot.VectStrokeSource);
    EXPECT_EQ(slot.VectStrokeSource->size(), photo->size());
    EXPECT_EQ(*slot.VectStrokeSource, dest);  // the raster painting
    EXPECT_FALSE(slot.VectStrokesOn);
    EXPECT_EQ(slot.VectStrokeWidth, 1.0f);
    EXPECT_EQ(TheVectorResult().BaseStamp(), 0);  // deferred: not yet the pending result
    const VectorRegion& first = slot.VectStrokeRegions[0];
    EXPECT_EQ(first.Color >> 24, 0xFFu);
    ASSERT_EQ(first.Loops.size(), 1);
    // A stroke has four corners: the start point and the ends of three segments. The closing side
    // is not stored.
    EXPECT_EQ(first.Loops[0].Segments.size(), 3);
    EXPECT_GT(first.Area, 0);
}

TEST_F(PaletteKnifeStrokes309, WithTheVectorDrawingTheStrokesArePendingAtOnce) {
    // The hook must be in place before the run, which asks it for the choices; everything but the
    // vector switch keeps its default.
    InstallOldPaintingChoicesHook([] {
        OldPaintingWindowChoices c;
        c.paletteKnifeVector = true;
        return c;
    });
    const SharedPicture photo = testing::Photo("coffee.png", 200);
    QImage dest = MakeSurface(photo->width(), photo->height());
    ProcessEffectOnSurface(photo, dest, 309, 8, 31, 5, 100, 12, false);
    const VectorStrokeSlot slot = TheVectorResult().StrokeSlot();
    EXPECT_TRUE(slot.VectStrokesOn);
    ASSERT_GT(slot.VectStrokeRegions.size(), 20);
    const VectorResultState state = TheVectorResult().State();
    EXPECT_GT(state.VectBaseStamp, 0);
    // Each stroke in the slot becomes one region of the pending drawing.
    EXPECT_EQ(state.VectRegions.size(), slot.VectStrokeRegions.size());
    EXPECT_EQ(state.VectBackdrop, 0xFFFFFFFFu);
    EXPECT_EQ(state.VectWidth, photo->width());
    // The output is the vector drawing on white; the slot keeps the raster painting.
    ASSERT_TRUE(slot.VectStrokeSource);
    EXPECT_NE(*slot.VectStrokeSource, dest);
}

TEST(StrokeRegionsAsVector, OneStraightClosedLoopPerStroke) {
    const StrokeRegion r =
        MakeStrokeRegion({QPointF(1, 2), QPointF(5, 2), QPointF(5, 4.5), QPointF(1, 4.5)}, 0x102030);
    const RegionList list = StrokeRegionsAsVector({r});
    ASSERT_EQ(list.size(), 1);
    // The stroke's colour carries no alpha; the conversion makes it opaque.
    EXPECT_EQ(list[0].Color, 0xFF102030u);
    // The rectangle is 5 - 1 = 4 wide and 4.5 - 2 = 2.5 high.
    EXPECT_EQ(list[0].Area, 10);
    const VectorLoop& loop = list[0].Loops[0];
    EXPECT_EQ(loop.Start, (VecPoint{1, 2}));
    EXPECT_EQ(loop.Segments[0].P, (VecPoint{5, 2}));
    EXPECT_EQ(loop.Segments[1].P, (VecPoint{5, 4.5f}));
    EXPECT_EQ(loop.Segments[2].P, (VecPoint{1, 4.5f}));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(loop.Segments[i].IsCurve);
}

} // namespace
} // namespace tq
