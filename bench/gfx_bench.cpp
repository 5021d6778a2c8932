#include <benchmark/benchmark.h>

#include "bench_picture.h"
#include "gfx/blur.h"
#include "gfx/resample.h"

using namespace tq;

static void BM_GaussianBlur(benchmark::State& state) {
    const QImage& img = bench::BenchPicture();
    const float sigma = static_cast<float>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(GaussianBlur(img, sigma, sigma));
    bench::SetMegapixelsPerSecond(state, img);
}
BENCHMARK(BM_GaussianBlur)->Arg(2)->Arg(20)->Arg(160)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_ResizeCubic(benchmark::State& state) {
    const QImage& img = bench::BenchPicture();
    for (auto _ : state)
        benchmark::DoNotOptimize(ResizeImage(img, img.width() * 2 / 3, img.height() * 2 / 3, ResampleFilter::Mitchell));
    bench::SetMegapixelsPerSecond(state, img);
}
BENCHMARK(BM_ResizeCubic)->Unit(benchmark::kMillisecond)->UseRealTime();
