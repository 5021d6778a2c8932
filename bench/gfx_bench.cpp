/*
 * Times Gaussian blurs of an image and of a float plane, and a cubic reduction, all at the size of
 * the shared benchmark picture, which is fetched before the timed loops.
 */
#include <benchmark/benchmark.h>

#include "bench_picture.h"
#include "gfx/blur.h"
#include "gfx/resample.h"

using namespace tq;

static void BM_GaussianBlur(benchmark::State& state) {
    const QImage& img = bench::BenchPicture();
    const float sigma = static_cast<float>(state.range(0));
    // The same sigma goes to both axes, and each pass blurs the untouched picture, so blur does
    // not build up between iterations.
    for (auto _ : state) benchmark::DoNotOptimize(GaussianBlur(img, sigma, sigma));
    bench::SetMegapixelsPerSecond(state, img);
}
BENCHMARK(BM_GaussianBlur)->Arg(2)->Arg(20)->Arg(160)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_ResizeCubic(benchmark::State& state) {
    const QImage& img = bench::BenchPicture();
    // Multiplying before dividing keeps the integer ratio: a side of 4000 becomes 2666, leaving
    // about 4/9 of the pixels.
    for (auto _ : state)
        benchmark::DoNotOptimize(ResizeImage(img, img.width() * 2 / 3, img.height() * 2 / 3, ResampleFilter::Mitchell));
    bench::SetMegapixelsPerSecond(state, img);
}
BENCHMARK(BM_ResizeCubic)->Unit(benchmark::kMillisecond)->UseRealTime();

// A float plane of the picture's size, blurred from one plane into another. The
// argument is sigma in tenths (small sigmas use the exact kernel, from 2 up boxes).
static void BM_GaussianBlurPlane(benchmark::State& state) {
    const QImage& img = bench::BenchPicture();
    const int w = img.width(), h = img.height();
    const float sigma = static_cast<float>(state.range(0)) / 10.0f;
    std::vector<float> src(static_cast<size_t>(w) * h), dst(src.size());
    // A ramp from 0 to 1 that restarts every 251 values: index 250 gives 1.0, index 251 gives 0.
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<float>(i % 251) / 250.0f;
    for (auto _ : state) {
        GaussianBlurPlane(src.data(), dst.data(), w, h, sigma);
        benchmark::DoNotOptimize(dst.data());
    }
    bench::SetMegapixelsPerSecond(state, img);
}
BENCHMARK(BM_GaussianBlurPlane)->Arg(12)->Arg(30)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
