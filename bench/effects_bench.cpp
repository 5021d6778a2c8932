// Effects on the 12-megapixel picture through the synchronous run, as scripts and
// the headless mode run them. TM_BENCH_EFFECTS="103,200" picks effects; parameters
// are 50 each unless TM_BENCH_PARAMS="p1,p2,p3,p4,p5" is set. TM_BENCH_OUTPUT names a
// PNG file that receives the last run's picture (effect number before the dot), so that
// two builds' pictures can be compared with a fixed TM_BENCH_SEED.
#include <benchmark/benchmark.h>

#include "bench_picture.h"
#include "effects/painting/similarity_smooth.h"
#include "engine/effect_dispatch.h"
#include "engine/effect_sync_run.h"

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

using namespace tq;

namespace {

// Every effect with a routine is listed here as it is built.
const std::vector<int> kEffects = {100, 101, 102, 103, 104, 200, 201, 202, 203, 204, 300, 301,
                                   302, 303, 304, 305, 306, 307, 308,
                                   400, 401, 402, 403, 405, 406, 500, 501, 502, 503, 504, 506};

void BM_Effect(benchmark::State& state) {
    const int effect = static_cast<int>(state.range(0));
    if (!FindEffectProc(effect)) {
        state.SkipWithError("effect not built");
        return;
    }
    const SharedPicture source = MakeImage(bench::BenchPicture());
    const auto p = bench::BenchParams();
    QImage last;
    for (auto _ : state) {
        QImage dest = MakeSurface(source->width(), source->height());
        ProcessEffectOnSurface(source, dest, effect, p[0], p[1], p[2], p[3], p[4], false);
        benchmark::DoNotOptimize(dest);
        last = dest;
    }
    const QString output = qEnvironmentVariable("TM_BENCH_OUTPUT");
    if (!output.isEmpty() && !last.isNull()) {
        const int dot = output.lastIndexOf('.');
        const QString path = dot < 0 ? output + QString::number(effect)
                                     : output.left(dot) + QString::number(effect) + output.mid(dot);
        if (!last.save(path)) state.SkipWithError("the picture could not be written");
    }
    bench::SetMegapixelsPerSecond(state, *source);
}

// The edge-preserving smoothing of Cartoon's colour layer (P1 = 50: radius 10, five
// bilateral passes) on a 2-megapixel crop of the picture.
void BM_SimilaritySmooth(benchmark::State& state) {
    const QImage& picture = bench::BenchPicture();
    const QImage crop = picture.copy((picture.width() - 1632) / 2, (picture.height() - 1224) / 2, 1632, 1224);
    for (auto _ : state) {
        QImage surface = crop.copy();
        SimilaritySmoothSurface_MT(surface, nullptr, 10, 30, 5, true, 1.5f, 80.0f, 0, nullptr, 1);
        benchmark::DoNotOptimize(surface);
    }
    bench::SetMegapixelsPerSecond(state, crop);
}
BENCHMARK(BM_SimilaritySmooth)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

struct Register {
    Register() {
        const std::vector<int> list = bench::PickedEffects(kEffects);
        for (int e : list)
            benchmark::RegisterBenchmark(("BM_Effect/" + std::to_string(e)).c_str(), BM_Effect)
                ->Arg(e)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(1);
    }
} g_register;

} // namespace
