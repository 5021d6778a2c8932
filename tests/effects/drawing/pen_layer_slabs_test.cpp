// Layer surfaces drawn a slab of rows at a time must come out as the same jobs
// drawn on whole surfaces.
#include "effects/drawing/pen_hatch_effect.h"
#include "random_polylines.h"

#include "gfx/exceptions.h"
#include "gfx/image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

using namespace tq;

namespace {

using tq::testing::RandomPolylines;

// Compares whole 32-bit pixels, so a difference in alpha alone counts too. The loops take their
// size from `a`: `b` must be at least as large, and a null `a` gives 0.
int CountDiffering(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += ConstRow(a, y)[x] != ConstRow(b, y)[x] ? 1 : 0;
    return n;
}

} // namespace

TEST(PenLayerSlabsTest, SlabsDrawTheSameLayersAsWholeSurfaces) {
    // 203 is no multiple of 16: twelve bands cover rows 0 to 191 and the last has only 11 rows, so
    // a cut-off band is tested as well.
    const int w = 157, h = 203, bandRows = 16;
    // Layer 0 mixes thin and wide pens (bands painted on scratch pictures), layer 2
    // has wide pens only (bands painted straight into their rows, from rows above
    // them); layer 1 gets no strokes.
    const RandomPolylines mixed(700, w, h, 11, {0.4f, 90}), wide(700, w, h, 29, {1.5f, 90});
    const PenStrokePainter paintMixed = mixed.Painter(), paintWide = wide.Painter();
    // The lambdas refer to `mixed` and `wide`, which must outlive every run of the jobs below.
    auto extentMixed = [&](size_t i, float& t, float& b) { mixed.Extent(i, t, b); };
    auto extentWide = [&](size_t i, float& t, float& b) { wide.Extent(i, t, b); };
    auto isWideMixed = [&](size_t i) { return WidePen(mixed.widths[i]); };
    auto isWideWide = [&](size_t i) { return WidePen(wide.widths[i]); };

    // The plain way: whole white surfaces, all jobs at once.
    QImage whole[3];
    {
        std::vector<PenBandJob> jobs;
        std::vector<std::vector<uint32_t>> lists;
        // The surfaces are allocated and filled white before jobs are added for them, as these
        // calls take the surface itself.
        for (int k : {0, 2}) {
            whole[k] = MakeSurface(w, h);
            whole[k].fill(0xFFFFFFFFu);
        }
        AddPenBandJobs(jobs, lists, whole[0], bandRows, 0, mixed.strokes.size(), extentMixed, paintMixed, isWideMixed);
        AddPenBandJobs(jobs, lists, whole[2], bandRows, 0, wide.strokes.size(), extentWide, paintWide, isWideWide);
        bool ownRows = false, scratch = false;
        // The conditional picks a variable, so each job sets exactly one flag; both end up true
        // only if each kind of job occurs.
        for (const PenBandJob& j : jobs) (j.ownRowsOnly ? ownRows : scratch) = true;
        ASSERT_TRUE(ownRows && scratch);  // both ways of painting a band are covered
        PHDrawCtx ctx;
        RunPenDrawJobs(jobs, ctx, [] {});
    }

    // One band per slab, three bands (48 rows, the last slab starting at 192 with 11 rows), and a
    // slab taller than the picture, which gives the single slab 0 to 203.
    for (int slabRows : {bandRows, 3 * bandRows, 512}) {
        QImage layers[3];
        std::vector<PenBandJob> jobs;
        std::vector<std::vector<uint32_t>> lists;
        // Here the layer is still a null image, so the jobs get its address and the height instead
        // of a surface.
        AddPenBandJobs(jobs, lists, &layers[0], h, bandRows, 0, mixed.strokes.size(), extentMixed, paintMixed,
                       isWideMixed);
        AddPenBandJobs(jobs, lists, &layers[2], h, bandRows, 0, wide.strokes.size(), extentWide, paintWide,
                       isWideWide);
        QImage got[3];
        // No white fill is needed: the callback overwrites every row.
        for (int k : {0, 2}) got[k] = MakeSurface(w, h);
        int nextRow = 0;
        bool layer1Null = true;
        PHDrawCtx ctx;
        BandScratch scratch;
        // The jobs are moved away, so each slab size builds its own list.
        DrawPenLayersInSlabs(std::move(jobs), layers, 3, w, h, slabRows, "slab failed", ctx, [] {},
                             [&](int y0, int y1, const PenLayerSlab& slab) {
                                 // Slabs must come from the top down without gap or overlap, each
                                 // starting where the last ended.
                                 EXPECT_EQ(y0, nextRow);
                                 EXPECT_EQ(y1, std::min(h, y0 + slabRows));
                                 nextRow = y1;
                                 for (int y = y0; y < y1; ++y) {
                                     // Rows are addressed by their place in the picture, not in
                                     // the slab. One non-null row leaves the flag false for good.
                                     layer1Null = layer1Null && slab.Row(1, y) == nullptr;
                                     for (int k : {0, 2})
                                         std::memcpy(got[k].scanLine(y), slab.Row(k, y),
                                                     static_cast<size_t>(w) * 4);
                                 }
                             },
                             &scratch);
        // Catches a missing last slab, or a callback never called, which the checks inside it
        // cannot notice.
        EXPECT_EQ(nextRow, h) << "slabs of " << slabRows;
        EXPECT_TRUE(layer1Null);
        for (int k : {0, 2}) {
            EXPECT_EQ(CountDiffering(got[k], whole[k]), 0) << "layer " << k << ", slabs of " << slabRows;
            // The caller's images must still be null afterwards: the result is handed over only
            // through the callback.
            EXPECT_TRUE(layers[k].isNull());
        }
    }
}
