// The pop-art print (614) on the 12-megapixel benchmark picture:
//  - BM_PopArtAnalysis: the analysis alone (reduction to the 1.5-megapixel grid, both
//    segmentations, the figure refinement and the ink field), what a preview pays when
//    the simplification or an ink slider moved;
//  - BM_PopArtOutput/<w>/<h>: the output pass alone over a w x h part (the whole
//    picture, or the preview pane's largest region), what a preview pays when the
//    palette or screen slider or the pane moved;
//  - BM_PopArtWhole: the whole print as the full run makes it (team, analysis, output).
#include <benchmark/benchmark.h>

#include "bench_picture.h"
#include "effects/classic/pop_art_print.h"
#include "effects/oldpaint/old_painting_run.h"

#include <vector>

using namespace tq;
using namespace tq::classic;

namespace {

const OPImage& Picture() {
    static const OPImage picture = [] {
        OPImage img;
        std::vector<uint8_t> alpha;
        PainterPictureFromImage(bench::BenchPicture(), img, alpha);
        return img;
    }();
    return picture;
}

void SetPixelRate(benchmark::State& state, double pixels) {
    state.counters["MP/s"] = benchmark::Counter(pixels / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PopArtAnalysis(benchmark::State& state) {
    const OPImage& src = Picture();
    OPTeam team(0);
    for (auto _ : state) benchmark::DoNotOptimize(AnalysePopArt(src, 50, 50, 50, &team, {}));
    SetPixelRate(state, double(src.W) * src.H);
}
BENCHMARK(BM_PopArtAnalysis)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_PopArtOutput(benchmark::State& state) {
    const OPImage& src = Picture();
    OPTeam team(0);
    static const PopArtAnalysis analysis = AnalysePopArt(src, 50, 50, 50, &team, {});
    const int w = int(state.range(0)), h = int(state.range(1));
    const int ax = (src.W - w) / 2, ay = (src.H - h) / 2;
    OPImage out;
    for (auto _ : state) PaintPopArt(analysis, 0, 50, ax, ay, w, h, &team, {}, out);
    SetPixelRate(state, double(w) * h);
}
BENCHMARK(BM_PopArtOutput)->Args({4000, 3000})->Args({900, 900})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PopArtWhole(benchmark::State& state) {
    const OPImage& src = Picture();
    OPImage out;
    for (auto _ : state) CPSerigraf(src, out, 50, 50, 50, 0, 50, 0, 0, 0, 0, {});
    SetPixelRate(state, double(src.W) * src.H);
}
BENCHMARK(BM_PopArtWhole)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace
