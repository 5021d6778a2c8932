// Brushstrokes 2's row work on its own: stepping the generator past a stroke's colour
// draws (the stroke loop does this for every tip pixel, one stroke after another), the
// colours made from the states kept on the way, and the stamp blend over rows of the
// largest tip.
#include <benchmark/benchmark.h>

#include "effects/painting/brushstrokes2_effect.h"
#include "gfx/image.h"

#include <QImage>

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

namespace {

// A 200 x 200 picture of varied colours for the stamps' shifted reads.
QImage VariedPicture() {
    QImage src = MakeSurface(200, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            reinterpret_cast<uint32_t*>(src.scanLine(y))[x] = 0xFF000000u | static_cast<uint32_t>(x * 77 + y * 13);
    return src;
}

// Stepping past an 80 x 80 tip's draws, keeping the state before each pixel's.
void BM_RecordStampColourDraws(benchmark::State& state) {
    std::vector<uint32_t> states(80 * 80);
    uint32_t seed = 12345u;
    for (auto _ : state) {
        seed = RecordStampColourDraws(seed, 0, 0, 80, 80, static_cast<int>(state.range(0)), states.data(), 80);
        benchmark::DoNotOptimize(states.data());
    }
    state.SetItemsProcessed(state.iterations() * 80 * 80);
}
BENCHMARK(BM_RecordStampColourDraws)->Arg(140)->Arg(-10);

// An 80 x 80 tip's colours from the kept states (the centre's share 140 - 100, wide
// shifts half the time).
void BM_StampColoursFromStates(benchmark::State& state) {
    const QImage src = VariedPicture();
    std::vector<uint32_t> colours(80 * 80), states(80 * 80);
    RecordStampColourDraws(12345u, 0, 0, 80, 80, 40, states.data(), 80);
    for (auto _ : state) {
        StampColoursFromStates(states.data(), 0, 0, 80, 80, 80, src, 40, 40, 40, 50, 0xFF102030u, colours.data());
        benchmark::DoNotOptimize(colours.data());
    }
    state.SetItemsProcessed(state.iterations() * 80 * 80);
}
BENCHMARK(BM_StampColoursFromStates);

} // namespace
