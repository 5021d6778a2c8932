/*
 * Times the engine's whole-picture tools: fine and quarter rotation, automatic enhancement and
 * skew detection. The benchmarks share one picture, which BenchImage wraps on first use and keeps
 * for the life of the process. Each fetches it before its timed loop, so loading is not measured,
 * and then reports its speed in megapixels of the input picture. They run on wall-clock time, so
 * work that a tool hands to other threads counts too.
 */
#include <benchmark/benchmark.h>

#include "bench_picture.h"
#include "engine/auto_enhance.h"
#include "engine/picture_rotation.h"
#include "engine/skew_detection.h"

using namespace tq;

namespace {
const SharedPicture& BenchImage() {
    // A function-local static is built once, by whichever benchmark runs first.
    static const SharedPicture img = MakeImage(bench::BenchPicture());
    return img;
}
} // namespace

// Fine rotation of the 12-megapixel picture by 3 degrees; arg 1 crops.
static void BM_RotateImageFine(benchmark::State& state) {
    const SharedPicture& img = BenchImage();
    const bool crop = state.range(0) != 0;
    for (auto _ : state) benchmark::DoNotOptimize(RotateImageFine(img, 3.0f, crop));
    // The rate is taken from the source picture, not from the result, whose size may differ with
    // cropping.
    bench::SetMegapixelsPerSecond(state, *img);
}
BENCHMARK(BM_RotateImageFine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_RotateImageFineFast(benchmark::State& state) {
    const SharedPicture& img = BenchImage();
    // The same angle and crop as the Arg(1) run above, with the fourth argument given as false.
    for (auto _ : state) benchmark::DoNotOptimize(RotateImageFine(img, 3.0f, true, false));
    bench::SetMegapixelsPerSecond(state, *img);
}
BENCHMARK(BM_RotateImageFineFast)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_RotateImageQuarter(benchmark::State& state) {
    const SharedPicture& img = BenchImage();
    for (auto _ : state) benchmark::DoNotOptimize(RotateImageQuarter(img, true));
    bench::SetMegapixelsPerSecond(state, *img);
}
BENCHMARK(BM_RotateImageQuarter)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_AutoEnhanceImage(benchmark::State& state) {
    const SharedPicture& img = BenchImage();
    for (auto _ : state) benchmark::DoNotOptimize(AutoEnhanceImage(img));
    bench::SetMegapixelsPerSecond(state, *img);
}
BENCHMARK(BM_AutoEnhanceImage)->Unit(benchmark::kMillisecond)->UseRealTime();

// Includes the reduction to 1700 pixels on the longer side.
static void BM_DetectSkewAngle(benchmark::State& state) {
    const SharedPicture& img = BenchImage();
    for (auto _ : state) benchmark::DoNotOptimize(DetectSkewAngle(img));
    bench::SetMegapixelsPerSecond(state, *img);
}
BENCHMARK(BM_DetectSkewAngle)->Unit(benchmark::kMillisecond)->UseRealTime();
