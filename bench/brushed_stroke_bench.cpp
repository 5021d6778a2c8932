// The manual brush's speed: a finished stroke at 12 megapixels from the mask to the
// composed picture (the Lookup-table effect with a cold and a warm tile cache, and
// the reach-0 Oil-paint path), and a pointer move while drawing at 48 megapixels.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include "bench_host.h"
#include "bench_picture.h"
#include "brushes/bench_stroke.h"
#include "brushes/brush_crop.h"
#include "brushes/brush_effect_key.h"
#include "brushes/brush_stroke_model.h"
#include "brushes/brush_tile_cache.h"
#include "brushes/brushed_stroke.h"
#include "effects/effect_table.h"
#include "workflow/embedded_luts.h"

namespace tq::bench {
namespace {

// The preview host with the first built-in look-up table chosen.
class StrokeHost : public PreviewHost {
public:
    explicit StrokeHost(SharedPicture picture) : PreviewHost(std::move(picture), 404, 1.0, QSize(400, 300), QPoint()) {
        if (auto look = FirstEmbeddedLut()) lut_ = LutChoice{QString(), look->data, look->name, 1};
    }
    LutChoice CurrentLut() override { return lut_; }

private:
    LutChoice lut_;
};

BrushedStrokeInput StrokeInput(const SharedPicture& picture, int effect, double shift) {
    const int w = picture->width(), h = picture->height();
    BenchStroke s = TestStrokeFor(w, h);
    for (QPointF& p : s.points) p.ry() += shift;
    BrushedStrokeInput in;
    in.base = picture;
    in.source = picture;
    in.mask = RenderBenchStroke(w, h, s.points, float(s.brush), 0.5f);
    in.maskBounds = MaskBoundsOf(in.mask);
    const EffectParams params{50, 50, 50, 50, 50};
    const BrushEffectKey key = BrushEffectCacheKey(effect, params);
    in.effect = BrushedEffect{effect, params};
    in.reach = key.reach;
    in.key = key.key;
    return in;
}

// Arg 0: cold cache every stroke; 1: a second stroke beside a first one.
void BM_BrushedStroke(benchmark::State& state, int effect) {
    InstallBuiltInEffects();
    const SharedPicture picture = MakeImage(BenchPicture());
    StrokeHost host(picture);
    const BrushedStrokeInput first = StrokeInput(picture, effect, 0);
    const BrushedStrokeInput second = StrokeInput(picture, effect, 20);
    const bool warm = state.range(0) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        ClearBrushTileCache();
        if (warm) RunBrushedStroke(first);
        state.ResumeTiming();
        benchmark::DoNotOptimize(RunBrushedStroke(warm ? second : first).picture);
    }
    ClearBrushTileCache();
}
BENCHMARK_CAPTURE(BM_BrushedStroke, lut404, 404)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_BrushedStroke, oil300, 300)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

long PeakRssKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The memory of one look-up-table stroke at 48 megapixels: the rise of the process's
// peak resident size, in bytes per picture pixel (run it alone: the peak is the
// process's).
void BM_BrushedStrokePeak48MP(benchmark::State& state) {
    InstallBuiltInEffects();
    const SharedPicture picture =
        MakeImage(ResizeImage(BenchPicture(), 8000, 6000, ResampleFilter::Bilinear));
    StrokeHost host(picture);
    const BrushedStrokeInput in = StrokeInput(picture, 404, 0);
    const long before = PeakRssKiB();
    for (auto _ : state) {
        ClearBrushTileCache();
        benchmark::DoNotOptimize(RunBrushedStroke(in).picture);
    }
    ClearBrushTileCache();
    state.counters["peak_B_per_px"] = double(PeakRssKiB() - before) * 1024.0 / (8000.0 * 6000.0);
}
BENCHMARK(BM_BrushedStrokePeak48MP)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The fixed cost of one effect run on a 128 x 128 crop (what the tile planner charges
// as 16384 pixels).
void BM_SmallCropRun(benchmark::State& state) {
    InstallBuiltInEffects();
    const SharedPicture picture = MakeImage(BenchPicture());
    StrokeHost host(picture);
    const BrushCrop crop{QRect(1000, 1000, 128, 128), QRect(1000, 1000, 128, 128)};
    const BrushedEffect effect{int(state.range(0)), {50, 50, 50, 50, 50}};
    for (auto _ : state) benchmark::DoNotOptimize(RunEffectOnCrop(picture, picture, crop, effect, nullptr));
}
BENCHMARK(BM_SmallCropRun)->Arg(404)->Arg(401)->Unit(benchmark::kMillisecond)->UseRealTime();

// One pointer move of a 100-point brush at 100 % on a 48-megapixel picture.
void BM_PointerMove48MP(benchmark::State& state) {
    BrushStrokeModel model;
    model.SetTip(BrushTip{100, 0.5f, false});
    model.Sync(QSize(8000, 6000), QRectF(0, 0, 8000, 6000));
    model.Begin(QPointF(100, 3000), 0);
    double x = 100;
    for (auto _ : state) {
        x += 25;
        if (x > 7900) {
            state.PauseTiming();
            model.Leave(QPointF(x, 3000));
            model.Begin(QPointF(100, 3000), 0);
            x = 125;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(model.MoveTo(QPointF(x, 3000)));
    }
}
BENCHMARK(BM_PointerMove48MP)->Unit(benchmark::kMillisecond)->UseRealTime();

// The release of a 400-pixel stroke on a 48-megapixel picture: the stroke merged into
// the mask and the mask frozen for the worker.
void BM_StrokeRelease48MP(benchmark::State& state) {
    BrushStrokeModel model;
    model.SetTip(BrushTip{100, 0.5f, false});
    model.Sync(QSize(8000, 6000), QRectF(0, 0, 8000, 6000));
    for (auto _ : state) {
        state.PauseTiming();
        model.ResetMask();
        model.Begin(QPointF(1000, 3000), 0);
        for (int x = 1025; x <= 1400; x += 25) model.MoveTo(QPointF(x, 3000));
        state.ResumeTiming();
        model.End(QPointF(1400, 3000));
    }
}
BENCHMARK(BM_StrokeRelease48MP)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace tq::bench
