#include <benchmark/benchmark.h>

#include "bench_picture.h"
#include "workspace/image_history.h"

#include <chrono>
#include <cmath>
#include <map>

using namespace tq;

namespace {

// The benchmark photograph scaled to `megapixels` at 3:2 (24 gives 6000 x 4000).
const QImage& HistoryPicture(int megapixels) {
    static std::map<int, QImage> pictures;
    auto it = pictures.find(megapixels);
    if (it == pictures.end()) {
        const double unit = std::sqrt(megapixels * 1e6 / 6.0);
        const int w = static_cast<int>(std::lround(unit * 3)), h = static_cast<int>(std::lround(unit * 2));
        it = pictures.emplace(megapixels, ResizeImage(bench::BenchPicture(), w, h, ResampleFilter::Mitchell)).first;
    }
    return it->second;
}

} // namespace

// One hundred states saved into a fresh history, then flushed: the time of all of
// it, the time the Save calls themselves take on the calling thread, and the memory
// the encoded states hold. Arg: megapixels of the picture.
static void BM_HistorySave100States(benchmark::State& state) {
    constexpr int kStates = 100;
    const QImage& base = HistoryPicture(static_cast<int>(state.range(0)));
    const SharedPicture source = MakeImage(base);
    double saveCallSeconds = 0;
    int64_t memory = 0;
    for (auto _ : state) {
        ImageHistory history;
        for (int i = 0; i < kStates; ++i) {
            // Each state is a new picture object over the same pixels, as after an effect.
            SharedPicture result = MakeImage(base);
            const auto t0 = std::chrono::steady_clock::now();
            history.Save(result, source);
            saveCallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
        history.Flush();
        memory = history.MemoryUsedBytes();
        benchmark::DoNotOptimize(memory);
    }
    const double saves = double(state.iterations()) * kStates;
    state.counters["states/s"] = benchmark::Counter(saves, benchmark::Counter::kIsRate);
    state.counters["save_call_us"] = saveCallSeconds / saves * 1e6;
    state.counters["history_MB"] = double(memory) / (1024.0 * 1024.0);
    state.counters["state_KB"] = double(memory) / kStates / 1024.0;
    state.counters["raw_MB"] = double(base.sizeInBytes()) * kStates / (1024.0 * 1024.0);
}
BENCHMARK(BM_HistorySave100States)->Arg(24)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
