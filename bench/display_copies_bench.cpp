#include <benchmark/benchmark.h>

#include "bench_picture.h"
#include "workspace/display_proxies.h"
#include "workspace/hq_copies.h"

using namespace tq;

// A zoom proxy (long edge 2048) of the 12-megapixel benchmark picture.
static void BM_MakeProxyImage(benchmark::State& state) {
    const SharedPicture picture = MakeImage(bench::BenchPicture());
    for (auto _ : state) {
        SharedPicture proxy = MakeProxyImage(picture, 2048);
        benchmark::DoNotOptimize(proxy);
    }
    bench::SetMegapixelsPerSecond(state, *picture);
}
BENCHMARK(BM_MakeProxyImage)->Unit(benchmark::kMillisecond)->UseRealTime();

// A high-quality display copy of the benchmark picture for a target of Arg x 3/4 Arg
// device pixels (halving steps, the aliasing probe and the final step).
static void BM_BuildHqImage(benchmark::State& state) {
    const SharedPicture picture = MakeImage(bench::BenchPicture());
    const int w = static_cast<int>(state.range(0)), h = w * 3 / 4;
    for (auto _ : state) {
        SharedPicture copy = BuildHqImage(0, picture, w, h);
        benchmark::DoNotOptimize(copy);
    }
    bench::SetMegapixelsPerSecond(state, *picture);
}
BENCHMARK(BM_BuildHqImage)->Arg(1500)->Arg(2600)->Unit(benchmark::kMillisecond)->UseRealTime();

// The aliasing probe alone on the benchmark picture at 0.6.
static void BM_DownscaleNeedsPrefilter(benchmark::State& state) {
    const SharedPicture picture = MakeImage(bench::BenchPicture());
    for (auto _ : state) benchmark::DoNotOptimize(DownscaleNeedsPrefilter(0.6, picture));
}
BENCHMARK(BM_DownscaleNeedsPrefilter)->Unit(benchmark::kMillisecond)->UseRealTime();
