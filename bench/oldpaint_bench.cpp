#include <benchmark/benchmark.h>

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
