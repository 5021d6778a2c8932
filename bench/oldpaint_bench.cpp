#include <benchmark/benchmark.h>

#include "bench_picture.h"
#include "effects/oldpaint/op_impressionist.h"
#include "effects/oldpaint/op_palette_knife.h"
#include "effects/oldpaint/op_team.h"
#include "gfx/parallel.h"

#include <atomic>
#include <vector>

using namespace tq;

// A worker team made and ended, as every painter run does (threads started, joined).
static void BM_OPTeamStartUp(benchmark::State& state) {
    for (auto _ : state) {
        OPTeam team;
        benchmark::DoNotOptimize(team.Size());
    }
}
BENCHMARK(BM_OPTeamStartUp)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One Run of 64 short indices (a few hundred nanoseconds each) on a team that lives
// across runs: what the painters' row bands cost beyond their own work. The argument
// is the CPU count the team is sized for (0: the machine's).
static void BM_OPTeamRun64Short(benchmark::State& state) {
    SetCpuCountForTesting(static_cast<int>(state.range(0)));
    OPTeam team;
    SetCpuCountForTesting(0);
    std::vector<uint64_t> cells(64 * 8);
    for (auto _ : state) {
        team.Run(64, [&](int32_t i) {
            uint64_t x = cells[i * 8] + 1;
            for (int k = 0; k < 200; ++k) x = x * 6364136223846793005ull + 1442695040888963407ull;
            cells[i * 8] = x;
        });
    }
    benchmark::DoNotOptimize(cells.data());
    state.counters["threads"] = team.Size();
}
BENCHMARK(BM_OPTeamRun64Short)->Arg(0)->Arg(4)->Arg(6)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The old-painting renderers alone on a crop of the benchmark picture the size of the
// preview pane at 100 % (argument: the side), on one thread (the work, whatever the
// machine's load) and on the team the machine gives.
static OPImage BenchCrop(int side) {
    const QImage& picture = bench::BenchPicture();
    OPImage img;
    img.SetSize(side, side);
    const int x0 = (picture.width() - side) / 2, y0 = (picture.height() - side) / 2;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const QRgb p = picture.pixel(x0 + x, y0 + y);
            uint8_t* d = img.Row(y) + size_t(x) * 3;
            d[0] = uint8_t(qBlue(p)), d[1] = uint8_t(qGreen(p)), d[2] = uint8_t(qRed(p));
        }
    return img;
}

static void BM_PaletteKnifeCrop(benchmark::State& state) {
    const OPImage src = BenchCrop(int(state.range(0)));
    SetThreadLimit(int(state.range(1)));
    // Factory sliders 8, 31, 25, 100, 12 mapped: 20, 80, 25, 0, 30.
    for (auto _ : state) {
        OPImage out;
        OldPainting4(src, out, 20, 80, 25, 0, 30, {}, {}, {});
        benchmark::DoNotOptimize(out.Px.data());
    }
    SetThreadLimit(0);
}
BENCHMARK(BM_PaletteKnifeCrop)->Args({300, 1})->Args({300, 0})->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_ImpressionistCrop(benchmark::State& state) {
    const OPImage src = BenchCrop(int(state.range(0)));
    SetThreadLimit(int(state.range(1)));
    // Factory sliders 20, 20, 50, 51, 51 mapped: 50, 50, 50, 130, 130.
    for (auto _ : state) {
        OPImage out;
        OPImpressionist(src, out, 50, 50, 50, 130, 130, false, {}, true);
        benchmark::DoNotOptimize(out.Px.data());
    }
    SetThreadLimit(0);
}
BENCHMARK(BM_ImpressionistCrop)->Args({300, 1})->Args({300, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
