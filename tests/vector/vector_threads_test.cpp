// The pending result reached from several threads at once: stores, archives, restores,
// snapshots and renders. Run under scripts/tsan.sh to check the locking.
#include "vector/pending_vector_result.h"
#include "vector/vector_rendering.h"
#include "vector/vector_scaling.h"
#include "vector_fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace tq;
using namespace tq::test;

// Four threads take 40 turns each, and (t + i) % 4 picks the work: thread 1 stores at i = 3 and
// archives at i = 4. The offset by t gives the threads four different operations to begin with,
// and each thread does each operation ten times.
TEST(PendingVectorResultThreads, StoresArchivesSnapshotsAndRendersAtOnce) {
    PendingVectorResult r;
    // Stored before the threads start, so the first snapshots and renders already have something
    // to draw.
    const SharedPicture first =
        r.StoreVectorResult(Regions({RectRegion(0xFFFF0000u, 2, 2, 20, 20)}), {}, 40, 40, 0xFFFFFFFFu, 1, VectorDrawMode{}, true);
    ASSERT_TRUE(first);
    std::atomic<int> rendered{0}, failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                switch ((t + i) % 4) {
                case 0: {
                    // t * 40 + i differs for every turn and stays below 160, so no two stores in
                    // the loop share a colour and the alpha byte stays 0xFF.
                    const uint32_t colour = 0xFF000000u | static_cast<uint32_t>(t * 40 + i);
                    r.StoreVectorResult(Regions({RectRegion(colour, 1, 1, 10, 10)}),
                                        PatchList({Patch(0, 0, 8, 8, Regions({RectRegion(colour, 0, 0, 4, 4)}), FullMask(8, 8))}),
                                        40, 40, 0xFFFFFFFFu, 1, VectorDrawMode{}, i % 8 == 0);
                    break;
                }
                case 1:
                    r.ArchiveVectorGeneration();
                    r.RestoreVectorGeneration(1 + i);
                    break;
                case 2: {
                    const VectorDrawSnap snap = r.SnapshotVectorResult();
                    // A snapshot renders whatever the pending result does meanwhile.
                    if (snap.W > 0 && !snap.Regions.empty()) {
                        // A snapshot with regions must render, so null counts as a failure here;
                        // the direct render below merely goes uncounted when it gets null.
                        if (RenderSnapshotToImage(snap, 30, 30, true)) ++rendered;
                        else ++failures;
                    }
                    break;
                }
                default:
                    if (SharedPicture p = RenderVectorResultToImage(r, 20, 20, i % 2 == 0)) ++rendered;
                    r.CommitPatch(Patch(1, 1, 4, 4, {}, FullMask(4, 4)), nullptr);
                    r.SetTopStamp(r.TopStamp());
                    break;
                }
            }
        });
    // Join before reading the counters and the state: the threads hold references to these locals,
    // and the checks need the final values.
    for (std::thread& th : threads) th.join();
    EXPECT_GT(rendered.load(), 0);
    EXPECT_EQ(failures.load(), 0);
    const VectorResultState s = r.State();
    EXPECT_LE(s.VectBaseStamp, s.VectStampCounter);
    EXPECT_LE(static_cast<int>(r.Archive().size()), PendingVectorResult::kArchiveMaxEntries);
    for (const VectorPatch& p : s.VectPatches) EXPECT_LE(p.Stamp, s.VectStampCounter);
}

// Snapshots share the cached paths: renders of one snapshot on several threads at once.
TEST(PendingVectorResultThreads, OneSnapshotRenderedOnSeveralThreads) {
    PendingVectorResult r;
    std::vector<VectorRegion> many;
    // A grid of 20 columns and 10 rows: i = 47 gives column 7, row 2, so (35, 10); i / 20 must
    // stay an integer division. The squares are 6 wide at a step of 5, so neighbours overlap and
    // the paint order shows in the pixels.
    for (int i = 0; i < 200; ++i) many.push_back(RectRegion(0xFF000000u | uint32_t(i * 997), float(i % 20) * 5, float(i / 20) * 5, 6, 6));
    r.StoreVectorResult(RegionList(std::move(many)), {}, 100, 50, 0, 1, VectorDrawMode{}, false);
    const VectorDrawSnap snap = r.SnapshotVectorResult();
    const SharedPicture reference = RenderSnapshotToImage(snap, 200, 100, true);
    ASSERT_TRUE(reference);
    std::atomic<int> same{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                const SharedPicture p = RenderSnapshotToImage(snap, 200, 100, true);
                // Compares pixels, not pointers; a null or differing picture leaves the count
                // short of 4 threads * 5 renders = 20.
                if (p && *p == *reference) ++same;
            }
        });
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(same.load(), 20);
}
