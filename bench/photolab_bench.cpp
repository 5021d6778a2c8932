// The point operations of the photo lab on the 12-megapixel picture: the LUT lookup
// as effect 404 runs it (rows in parallel), the tone chain's colour matrix, and a
// parallel copy of the same pixels as the memory-speed yardstick.
#include <benchmark/benchmark.h>

#include "bench_picture.h"
#include "effects/photolab/cube_lut.h"
#include "effects/photolab/tone_filter.h"
#include "gfx/image.h"
#include "gfx/parallel.h"

#include <cstring>

using namespace tq;

namespace {

// A 33-point table that is not the identity (a warm S-curve), so no shortcut applies.
CubeLut WarmTable() {
    QByteArray t = "LUT_3D_SIZE 33\n";
    for (int b = 0; b < 33; ++b)
        for (int g = 0; g < 33; ++g)
            for (int r = 0; r < 33; ++r) {
                auto s = [](float v) { return v * v * (3 - 2 * v); };
                t += QByteArray::number(s(r / 32.0f) * 0.95 + 0.05) + ' ' + QByteArray::number(s(g / 32.0f)) + ' ' +
                     QByteArray::number(s(b / 32.0f) * 0.9) + '\n';
            }
    return ParseCubeLUTBytes(t);
}

void BM_PictureCopy(benchmark::State& state) {
    const QImage& src = bench::BenchPicture();
    QImage dst = MakeSurface(src.width(), src.height());
    const RowWriter row(dst);
    for (auto _ : state) {
        ParallelForBands(0, src.height(), 16, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) std::memcpy(row(y), ConstRow(src, y), size_t(src.width()) * 4);
        });
        benchmark::DoNotOptimize(dst);
    }
    bench::SetMegapixelsPerSecond(state, src);
}

template <void (*Row)(const CubeLutSampler&, const uint32_t*, uint32_t*, int)>
void CubeLutRows(benchmark::State& state) {
    const QImage& src = bench::BenchPicture();
    QImage dst = MakeSurface(src.width(), src.height());
    const CubeLut lut = WarmTable();
    const CubeLutSampler s = MakeCubeLutSampler(lut, state.range(0) / 100.0f);
    const RowWriter row(dst);
    for (auto _ : state) {
        ParallelForBands(0, src.height(), 8, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) Row(s, ConstRow(src, y), row(y), src.width());
        });
        benchmark::DoNotOptimize(dst);
    }
    bench::SetMegapixelsPerSecond(state, src);
}

void BM_CubeLutRows(benchmark::State& state) { CubeLutRows<CubeLutRow>(state); }
// The pixel-by-pixel loop, the yardstick of the vector kernel.
void BM_CubeLutRowsPlain(benchmark::State& state) { CubeLutRows<CubeLutRowPlain>(state); }

void BM_ToneMatrix(benchmark::State& state) {
    const QImage& src = bench::BenchPicture();
    ToneSettings t;
    t.luminosity = 0.01f;
    t.contrast = 1.04f;
    t.saturation = 1.1f;
    for (auto _ : state) {
        QImage out = ApplyToneFilter(src, t, BlurEdge::Clamp);
        benchmark::DoNotOptimize(out);
    }
    bench::SetMegapixelsPerSecond(state, src);
}

} // namespace

BENCHMARK(BM_PictureCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CubeLutRows)->Arg(100)->Arg(60)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CubeLutRowsPlain)->Arg(100)->Arg(60)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToneMatrix)->Unit(benchmark::kMillisecond)->UseRealTime();
