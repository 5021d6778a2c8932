/*
 * Runs a stub effect through ProcessEffectOnSurface and checks, for each mix of preview and patch
 * mode, whether the vector result held by TheVectorResult survives. That object outlives the test,
 * so it is reset before and after.
 */
#include "engine/effect_sync_run.h"

#include "engine/effect_dispatch.h"
#include "vector/pending_vector_result.h"

#include <gtest/gtest.h>

using namespace tq;

namespace {

constexpr int kTestEffect = 991;

void Fill(const SharedPicture&, QImage& dest, int, int, int, int, int, bool) { dest.fill(Qt::gray); }

void StoreResult() {
    std::vector<VectorRegion> regions(1);
    regions[0].Color = 0xFFFF0000u;
    TheVectorResult().StoreVectorResult(RegionList(std::move(regions)), {}, 20, 10, 0, 1, VectorDrawMode{}, false);
}

} // namespace

// A synchronous full run empties the pending vector result (archived first), unless it
// is a preview or the manual brush is collecting a patch on it.
TEST(ProcessEffectOnSurface, EmptiesThePendingVectorResultExceptForPreviewsAndPatches) {
    PendingVectorResult& vector = TheVectorResult();
    vector.Reset();
    SetTestEffectProc(kTestEffect, Fill);
    const SharedPicture source = MakeImage(MakeSurface(20, 10));
    struct Case {
        bool preview, patchMode, emptied;
    } cases[] = {{false, false, true}, {true, false, false}, {false, true, false}, {true, true, false}};
    for (const Case& c : cases) {
        // Stored anew each round: the first case empties the result, and the later ones expect to
        // find content.
        StoreResult();
        vector.SetPatchMode(c.patchMode);
        QImage dest = MakeSurface(20, 10);
        ProcessEffectOnSurface(source, dest, kTestEffect, 0, 0, 0, 0, 0, c.preview);
        EXPECT_EQ(vector.HasContent(), !c.emptied) << c.preview << c.patchMode;
        // Stamp 0 goes with an empty result, so a kept one must show a nonzero stamp.
        EXPECT_EQ(vector.BaseStamp() == 0, c.emptied) << c.preview << c.patchMode;
    }
    // The last case leaves patch mode on, which would carry over into later tests.
    vector.SetPatchMode(false);
    SetTestEffectProc(kTestEffect, nullptr);
    vector.Reset();
}
