// Brushstrokes 2's row work on its own: stepping the generator past a stroke's colour
// draws (the stroke loop does this for every tip pixel, one stroke after another) and
// the stamp blend over rows of the largest tip.
#include <benchmark/benchmark.h>

#include "effects/painting/brushstrokes2_effect.h"

#include <cstdint>
#include <vector>

using namespace tq;

namespace {

// One 80 x 80 tip's draws per iteration; arg: the centre's share (picks below it take
// the centre's colour: 140 mostly, -10 never).
void BM_SkipStampColourDraws(benchmark::State& state) {
    const int centreBelow = static_cast<int>(state.range(0));
    uint32_t seed = 12345u;
    for (auto _ : state) {
        seed = SkipStampColourDraws(seed, 0, 0, 80, 80, centreBelow);
        benchmark::DoNotOptimize(seed);
    }
    state.SetItemsProcessed(state.iterations() * 80 * 80);
}
BENCHMARK(BM_SkipStampColourDraws)->Arg(140)->Arg(-10);

// Rows of 80 pixels with a round tip's alpha (a third untouched), opacity 60.
void BM_BlendStampRow(benchmark::State& state) {
    std::vector<uint32_t> dest(80 * 80, 0xFF808080u), colours(80 * 80);
    std::vector<uint8_t> alpha(80 * 80);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x) {
            const int dx = x - 40, dy = y - 40, d2 = dx * dx + dy * dy;
            alpha[y * 80 + x] = d2 < 1600 ? static_cast<uint8_t>(255 - d2 * 255 / 1600) : 0;
            colours[y * 80 + x] = 0xFF000000u | static_cast<uint32_t>(x * 3) << 16 | static_cast<uint32_t>(y * 3) << 8 | 90u;
        }
    for (auto _ : state) {
        for (int y = 0; y < 80; ++y) BlendStampRow(&dest[y * 80], &colours[y * 80], &alpha[y * 80], 80, 60);
        benchmark::DoNotOptimize(dest.data());
    }
    state.SetItemsProcessed(state.iterations() * 80 * 80);
}
BENCHMARK(BM_BlendStampRow);

} // namespace
