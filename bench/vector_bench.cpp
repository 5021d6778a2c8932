// The vector result: a large result (20,000 curved regions over 4000 x 3000) rendered at
// 12 megapixels, and the canvas's vector view built for the preview pane's largest region
// (900 x 900 device pixels) of that result shown at 400 %.
#include <benchmark/benchmark.h>

#include "vector/pending_vector_result.h"
#include "vector/vector_rendering.h"
#include "workspace/vector_view_cache.h"

#include <QCoreApplication>
#include <QPainter>

#include <cmath>

using namespace tq;

namespace {

// 200 x 100 cells of 20 x 30 pixels, each a region of four curved sides and a straight
// one, in colours that change from cell to cell.
RegionList ManyRegions() {
    std::vector<VectorRegion> regions;
    regions.reserve(20000);
    for (int cy = 0; cy < 100; ++cy)
        for (int cx = 0; cx < 200; ++cx) {
            const float x = cx * 20.0f, y = cy * 30.0f;
            VectorLoop loop;
            loop.Start = {x, y};
            std::vector<VectorSegment> s(5);
            s[0] = {true, {x + 7, y - 3}, {x + 14, y + 3}, {x + 20, y}};
            s[1] = {true, {x + 23, y + 10}, {x + 17, y + 20}, {x + 20, y + 30}};
            s[2] = {true, {x + 14, y + 33}, {x + 7, y + 27}, {x, y + 30}};
            s[3] = {false, {}, {}, {x - 2, y + 15}};
            s[4] = {true, {x - 3, y + 10}, {x + 3, y + 5}, {x, y}};
            loop.Segments = SharedArray<VectorSegment>(std::move(s));
            VectorRegion r;
            r.Color = 0xFF000000u | static_cast<uint32_t>((cx * 1237 + cy * 7919) & 0xFFFFFF);
            r.Area = 600;
            r.Loops = SharedArray<VectorLoop>({loop});
            regions.push_back(std::move(r));
        }
    return RegionList(std::move(regions));
}

PendingVectorResult& BenchResult() {
    static PendingVectorResult result;
    static const bool stored = [] {
        result.StoreVectorResult(ManyRegions(), {}, 4000, 3000, 0xFFFFFFFFu, 1.25f, VectorDrawMode{}, false);
        return true;
    }();
    (void)stored;
    return result;
}

} // namespace

static void BM_VectorRender12MP(benchmark::State& state) {
    PendingVectorResult& result = BenchResult();
    const bool antiAlias = state.range(0) != 0;
    for (auto _ : state) {
        SharedPicture picture = RenderVectorResultToImage(result, 4000, 3000, antiAlias);
        if (!picture) state.SkipWithError("render failed");
        benchmark::DoNotOptimize(picture);
    }
    state.SetLabel(antiAlias ? "anti-aliased" : "aliased");
}
BENCHMARK(BM_VectorRender12MP)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the paint that misses the cache to the view stored (the build on a pool thread
// and its completion on the main thread).
static void BM_VectorViewBuild(benchmark::State& state) {
    PendingVectorResult& result = BenchResult();
    QImage pane(900, 900, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        VectorViewCache cache(result);
        {
            QPainter p(&pane);
            // The picture at 400 %, its middle in the pane.
            cache.DrawVectorView(p, QRectF(-7550, -5550, 16000, 12000));
        }
        bool done = false;
        if (!cache.BuildPendingVectorizeViewAsync(nullptr, [&] { done = true; })) state.SkipWithError("not started");
        while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        benchmark::DoNotOptimize(cache.ViewImage());
    }
}
BENCHMARK(BM_VectorViewBuild)->Unit(benchmark::kMillisecond)->UseRealTime();
