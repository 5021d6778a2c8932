// Gouache painting's tip-row stamping in each step width, over rows of a few lengths
// (a stroke's tip rows are widened to whole steps before the call).
#include "effects/painting/gouache_tip_row.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// Args: step width (1, 4, 8, 16; narrower where the processor lacks it), row length.
void BM_GouacheTipRow(benchmark::State& state) {
    const int cells = static_cast<int>(state.range(0)), len = static_cast<int>(state.range(1));
    constexpr int kRows = 512;
    std::mt19937 gen(308);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    const size_t n = static_cast<size_t>(kRows) * len;
    std::vector<uint8_t> alpha(n), heightInc(n), gate(n);
    std::vector<uint32_t> grain(n), paint(n);
    std::vector<uint16_t> heights(n);
    for (size_t i = 0; i < n; ++i) {
        alpha[i] = static_cast<uint8_t>(pick(0, 3) == 0 ? 0 : pick(1, 255));
        heightInc[i] = static_cast<uint8_t>(alpha[i] == 0 ? 0 : pick(0, 20));
        gate[i] = static_cast<uint8_t>(pick(0, 2) == 0 ? 64 : pick(0, 64));
        grain[i] = static_cast<uint32_t>(pick(0, 0xFFFFFF));
        paint[i] = 0xFF000000u | static_cast<uint32_t>(pick(0, 0xFFFFFF));
    }
    for (auto _ : state) {
        for (int r = 0; r < kRows; ++r) {
            const size_t o = static_cast<size_t>(r) * len;
            tq::StampGouacheTipRowSteps(cells, alpha.data() + o, heightInc.data() + o, grain.data() + o, gate.data() + o,
                                        heights.data() + o, paint.data() + o, len);
        }
        std::fill(heights.begin(), heights.end(), uint16_t{0});
        benchmark::DoNotOptimize(paint.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}
BENCHMARK(BM_GouacheTipRow)->ArgsProduct({{8, 16}, {8, 16, 24, 32, 48, 64}});

} // namespace
