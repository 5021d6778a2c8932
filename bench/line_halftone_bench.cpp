// Line halftone (506) on the 12-megapixel picture at its factory values: the raster
// run (which keeps the fields for the vector form), the run with "SVG format" on
// (regions built and drawn), and the vector form made afterwards from a raster run's
// kept builder, as the window makes it when the switch flips.
#include <benchmark/benchmark.h>

#include "bench_host.h"
#include "bench_picture.h"
#include "effects/stylize/stylize_effects.h"
#include "vector/pending_vector_result.h"

using namespace tq;

namespace {

// The window's answers with the "SVG format" switch as given.
class SwitchHost : public bench::PreviewHost {
public:
    SwitchHost(SharedPicture picture, bool vectorOn)
        : PreviewHost(std::move(picture), 506, 1.0, QSize(225, 225), QPoint(0, 0)), vectorOn_(vectorOn) {}
    bool PaletteKnifeVector() override { return vectorOn_; }

private:
    bool vectorOn_;
};

void RunOnce(const SharedPicture& source, QImage& dest) {
    LineHalftone(source, dest, 19, 75, 30, 0, 100, false);
}

void BM_LineHalftone(benchmark::State& state) {
    const bool vectorOn = state.range(0) != 0;
    const SharedPicture source = MakeImage(bench::BenchPicture());
    SwitchHost host(source, vectorOn);
    size_t regions = 0;
    for (auto _ : state) {
        QImage dest = MakeSurface(source->width(), source->height());
        RunOnce(source, dest);
        benchmark::DoNotOptimize(dest);
        regions = size_t(TheVectorResult().StrokeSlot().VectStrokeRegions.size());
    }
    state.counters["regions"] = double(regions);
    bench::SetMegapixelsPerSecond(state, *source);
    TheVectorResult().Reset();
}

void BM_LineHalftoneVectorFormLater(benchmark::State& state) {
    const SharedPicture source = MakeImage(bench::BenchPicture());
    SwitchHost host(source, false);
    for (auto _ : state) {
        state.PauseTiming();
        QImage dest = MakeSurface(source->width(), source->height());
        RunOnce(source, dest);
        state.ResumeTiming();
        const SharedPicture vector = TheVectorResult().DrawVectorResult(true);
        benchmark::DoNotOptimize(vector);
    }
    bench::SetMegapixelsPerSecond(state, *source);
    TheVectorResult().Reset();
}

BENCHMARK(BM_LineHalftone)->ArgName("vector")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LineHalftoneVectorFormLater)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
