#include "effects/oldpaint/op_team.h"

#include "effects/oldpaint/painter_hooks.h"
#include "gfx/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tq {
namespace {

// Pins the CPU count the thread rules see, and takes the pin back.
class CpuCountPin {
public:
    explicit CpuCountPin(int cpus) { SetCpuCountForTesting(cpus); }
    ~CpuCountPin() { SetCpuCountForTesting(0); }
};

TEST(OPTeam, WorkersFollowTheEffectThreadCount) {
    ASSERT_EQ(ThreadLimit(), 0);
    struct Row {
        int cpus, reserve, size;
    };
    const Row rows[] = {
        {2, 0, 1},    // one effect thread: the caller alone
        {16, 0, 14},  // 14 effect threads: 13 workers and the caller
        {16, 1, 13},  // one kept for the caller's background worker
        {64, 0, 16},  // 16 effect threads at most: 15 workers
        {64, 20, 1},  // a reserve larger than the team leaves the caller alone
    };
    for (const Row& r : rows) {
        CpuCountPin pin(r.cpus);
        OPTeam team(r.reserve);
        EXPECT_EQ(team.Size(), r.size) << r.cpus << " CPUs, reserve " << r.reserve;
    }
}

TEST(OPTeam, RunCallsEveryIndexOnce) {
    CpuCountPin pin(8);  // workers exist whatever the machine has
    OPTeam team;
    ASSERT_GT(team.Size(), 1);
    for (int count : {0, -3, 1, 2, 7, 1000}) {
        std::vector<std::atomic<int>> calls(std::max(count, 0) + 1);
        team.Run(count, [&](int i) { calls[i].fetch_add(1); });
        for (int i = 0; i < std::max(count, 0); ++i) EXPECT_EQ(calls[i].load(), 1) << "count " << count << " index " << i;
        EXPECT_EQ(calls[std::max(count, 0)].load(), 0) << "count " << count;
    }
}

TEST(OPTeam, OneIndexOrNoWorkersIsAPlainLoopOnTheCaller) {
    {
        CpuCountPin pin(8);
        OPTeam team;
        const std::thread::id caller = std::this_thread::get_id();
        std::thread::id ranOn;
        team.Run(1, [&](int) { ranOn = std::this_thread::get_id(); });
        EXPECT_EQ(ranOn, caller);
    }
    CpuCountPin pin(2);
    OPTeam team;
    ASSERT_EQ(team.Size(), 1);
    std::vector<int> order;
    team.Run(5, [&](int i) { order.push_back(i); });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    // An exception ends the plain loop at once.
    order.clear();
    EXPECT_THROW(team.Run(5, [&](int i) {
        order.push_back(i);
        if (i == 2) throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(OPTeam, FirstOfSeveralExceptionsSurfacesAfterEveryIndexRan) {
    CpuCountPin pin(8);
    OPTeam team;
    std::vector<std::atomic<int>> calls(200);
    try {
        team.Run(200, [&](int i) {
            calls[i].fetch_add(1);
            if (i == 3 || i == 50 || i == 199) throw std::runtime_error("index " + std::to_string(i));
        });
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        EXPECT_TRUE(what == "index 3" || what == "index 50" || what == "index 199") << what;
    }
    for (int i = 0; i < 200; ++i) EXPECT_EQ(calls[i].load(), 1) << i;
    // The team works on afterwards, with no exception left over.
    std::atomic<int> sum{0};
    team.Run(100, [&](int i) { sum.fetch_add(i); });
    EXPECT_EQ(sum.load(), 4950);
}

TEST(OPTeam, BackToBackRunsOfShortIndices) {
    CpuCountPin pin(8);
    OPTeam team;
    std::vector<int> cells(64);
    for (int round = 0; round < 500; ++round) team.Run(64, [&](int i) { cells[i] += 1; });
    for (int i = 0; i < 64; ++i) EXPECT_EQ(cells[i], 500) << i;
}

// A pause gate for the pause hook: a plain procedure, so its state is global.
std::mutex g_pauseMutex;
std::condition_variable g_pauseChanged;
bool g_paused = false;
int g_waiting = 0;

void PauseGate() {
    std::unique_lock<std::mutex> lock(g_pauseMutex);
    if (!g_paused) return;
    ++g_waiting;
    g_pauseChanged.notify_all();
    g_pauseChanged.wait(lock, [] { return !g_paused; });
    --g_waiting;
}

TEST(OPTeam, PauseStopsWithinOneIndexPerThread) {
    CpuCountPin pin(6);
    SetOPPauseHook(&PauseGate);
    OPTeam team;
    const int threads = team.Size();
    ASSERT_GT(threads, 1);
    std::atomic<int> started{0};
    std::atomic<int> startedAtPause{-1};
    std::thread runner([&] {
        team.Run(2000, [&](int) {
            const int n = started.fetch_add(1) + 1;
            if (n == 20) {
                {
                    const std::lock_guard<std::mutex> lock(g_pauseMutex);
                    g_paused = true;
                }
                startedAtPause.store(started.load());
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        });
    });
    {
        // Every thread of the team ends up at the gate.
        std::unique_lock<std::mutex> lock(g_pauseMutex);
        g_pauseChanged.wait(lock, [&] { return g_waiting == threads; });
    }
    const int stoppedAt = started.load();
    EXPECT_LE(stoppedAt, startedAtPause.load() + threads);
    EXPECT_LT(stoppedAt, 2000);
    {
        const std::lock_guard<std::mutex> lock(g_pauseMutex);
        g_paused = false;
    }
    g_pauseChanged.notify_all();
    runner.join();
    SetOPPauseHook(nullptr);
    EXPECT_EQ(started.load(), 2000);
}

} // namespace
} // namespace tq
