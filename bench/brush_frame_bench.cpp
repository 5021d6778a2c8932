// The brushstroke frame painter on the 12-megapixel picture with the built-in brush
// atlas, the frame panel's brush size (40) and a 60-pixel border.
#include <benchmark/benchmark.h>

#include "bench_picture.h"
#include "core/picture_repository.h"
#include "effects/stylize/brush_frame.h"
#include "gfx/random.h"

using namespace tq;

namespace {

void BM_BrushstrokesFrame(benchmark::State& state) {
    const SharedPicture atlas = CreateRepository()->TemplateMatchingBrushes.Get();
    if (!atlas) {
        state.SkipWithError("no brush atlas");
        return;
    }
    const SharedPicture source = MakeImage(bench::BenchPicture());
    for (auto _ : state) {
        LcgRandom rng{12345};
        const BrushFrameResult r = PaintBrushFrame(source, atlas, 0xFFF4F0E8u, 60, 40, rng);
        benchmark::DoNotOptimize(r.framed);
    }
    bench::SetMegapixelsPerSecond(state, *source);
}
BENCHMARK(BM_BrushstrokesFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
