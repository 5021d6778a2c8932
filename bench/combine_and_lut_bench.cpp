// The combine panel's blend of two 12-megapixel pictures in each mode and its peak
// memory per pixel at 48 megapixels; the LUT selector's preview after its pause (the
// table through the effect's cache, then the thumbnail graded), with the table cached
// and parsed afresh.
#include <benchmark/benchmark.h>

#include "bench_picture.h"
#include "effects/photolab/lut_effect.h"
#include "workflow/combine_blend.h"
#include "workflow/lut_list.h"

#include <QFile>

using namespace tq;

namespace {

void BM_Combine12MP(benchmark::State& state) {
    const SharedPicture base = MakeImage(bench::BenchPicture());
    const SharedPicture blend = MakeImage(bench::BenchPicture().mirrored(true, false));
    const CombineMode mode = CombineMode(state.range(0));
    for (auto _ : state) {
        CombineResult r = CombinePictures(base, blend, mode, 0.5);
        benchmark::DoNotOptimize(r.picture);
    }
    bench::SetMegapixelsPerSecond(state, *base);
}
// 0 Normal, 1 Multiply, 2 Darken, 3 Lighten.
BENCHMARK(BM_Combine12MP)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

long StatusKb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLong();
    return -1;
}

// Peak resident bytes per pixel of one blend of two 48-megapixel pictures (the two
// pictures themselves not counted).
void BM_CombinePeakAt48MP(benchmark::State& state) {
    const SharedPicture base = MakeImage(bench::BenchPicture().scaled(8000, 6000));
    const SharedPicture blend = MakeImage(base->mirrored(true, false));
    const double pixels = double(base->width()) * base->height();
    double perPixel = 0;
    for (auto _ : state) {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly)) clear.write("5");  // resets the peak
        clear.close();
        const long before = StatusKb("VmRSS:");
        {
            CombineResult r = CombinePictures(base, blend, CombineMode::Lighten, 0.5);
            benchmark::DoNotOptimize(r.picture);
        }
        const long peak = StatusKb("VmHWM:");
        perPixel = (peak - before) * 1024.0 / pixels;
    }
    state.counters["peak B/px"] = perPixel;
}
BENCHMARK(BM_CombinePeakAt48MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Arg 0: the table cached (another look of the same list chosen before); 1: parsed
// afresh each time.
void BM_LutPreviewAfterPause(benchmark::State& state) {
    const SharedPicture thumb = LutThumbnail(MakeImage(bench::BenchPicture()));
    LutList list;
    list.Initialize(QStringLiteral("Kodachrome"), QByteArray(), QString());
    for (auto _ : state) {
        if (state.range(0) == 1) ClearLutCache();
        const CubeLut lut = list.CurrentTable();
        QImage preview = LutPreview(thumb, lut);
        benchmark::DoNotOptimize(preview);
    }
}
BENCHMARK(BM_LutPreviewAfterPause)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
