// The smart eraser's patch fill: a round hole of about 1k, 20k or 200k pixels in the
// middle of a 2- or 6-megapixel block of the coffee photograph (args: megapixels, hole
// pixels). The same fills can be looked at with build/bench/patch_fill_harness.
#include "brushes/chamfer_distance.h"
#include "brushes/patch_fill.h"
#include "brushes/structure_lines.h"
#include "gfx/image.h"
#include "gfx/resample.h"
#include "patch_fill_picture.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

tq::bench::FillBlock DiscBlock(int megapixels, int holePixels) {
    const int w = megapixels == 6 ? 3000 : 1732, h = megapixels == 6 ? 2000 : 1155;
    const QImage src(QStringLiteral(TM_TESTDATA_DIR "/photos/coffee.png"));
    const QImage pic = tq::ResizeImage(src.convertToFormat(tq::kPixelFormat), w, h, tq::ResampleFilter::Mitchell);
    QImage mask(w, h, QImage::Format_Grayscale8);
    mask.fill(0);
    const double r = std::sqrt(double(holePixels) / M_PI);
    const double cx = 0.62 * w, cy = 0.3 * h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) mask.scanLine(y)[x] = 255;
    return tq::bench::MakeFillBlock(pic, mask);
}

void BM_PatchFill(benchmark::State& state) {
    const tq::bench::FillBlock block = DiscBlock(int(state.range(0)), int(state.range(1)));
    const int width = tq::HoleWidth(block.hole.data(), block.w, block.h);
    for (auto _ : state) {
        state.PauseTiming();
        tq::bench::FillBlock b = block;
        state.ResumeTiming();
        std::vector<tq::FillSegment> segs;
        tq::DetectStructureLines(segs, b.pixels, b.hole, b.w, b.h, width, {});
        tq::PatchFill(b.pixels, b.hole, b.excluded, b.w, b.h, width, segs, {}, nullptr);
        benchmark::DoNotOptimize(b.pixels.data());
    }
}
BENCHMARK(BM_PatchFill)
    ->Args({2, 1000})->Args({2, 20000})->Args({2, 200000})
    ->Args({6, 1000})->Args({6, 20000})->Args({6, 200000})
    ->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
