#include "gfx/exceptions.h"
#include "gfx/parallel.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace tq;

TEST(Parallel, EveryIndexOnceAndEmptyRanges) {
    std::vector<std::atomic<int>> hits(1000);
    ParallelFor(0, 1000, [&](int i) { hits[i]++; });
    for (auto& h : hits) ASSERT_EQ(h.load(), 1);
    int calls = 0;
    ParallelFor(5, 5, [&](int) { ++calls; });
    ParallelFor(5, 2, [&](int) { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST(Parallel, NestedInsidePoolThreadWithLimitOneFinishes) {
    SetCpuCountForTesting(8);
    SetThreadLimit(1);
    EXPECT_EQ(QThreadPool::globalInstance()->maxThreadCount(), 1);
    std::atomic<int> sum{0};
    // The outer loop occupies the only pool thread; the inner one must not wait on it.
    std::atomic<bool> done{false};
    QThreadPool::globalInstance()->start([&] {
        ParallelFor(0, 4, [&](int) { ParallelFor(0, 100, [&](int i) { sum += i; }); });
        done = true;
    });
    QThreadPool::globalInstance()->waitForDone(20000);
    EXPECT_TRUE(done.load());
    EXPECT_EQ(sum.load(), 4 * 4950);
    SetThreadLimit(0);
    SetCpuCountForTesting(0);
}

// Writing a file keeps every processor busy: with four processors, four indices run
// at once (one more than the effects' pool allows), each waiting for the others.
TEST(Parallel, AllCoresLoopRunsOnEveryProcessor) {
    SetCpuCountForTesting(4);
    SetThreadLimit(0);  // the effects' pool: two threads besides the caller
    ASSERT_EQ(QThreadPool::globalInstance()->maxThreadCount(), 2);
    std::atomic<int> inside{0};
    std::atomic<bool> allMet{true};
    ParallelForAllCores(0, 4, [&](int) {
        ++inside;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (inside.load() < 4 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        if (inside.load() < 4) allMet = false;
    });
    EXPECT_TRUE(allMet.load());
    for (int limit : {0, 2}) {
        SetThreadLimit(limit);
        std::vector<std::atomic<int>> hits(500);
        ParallelForAllCores(0, 500, [&](int i) { hits[i]++; });
        for (auto& h : hits) ASSERT_EQ(h.load(), 1) << "limit " << limit;
        EXPECT_THROW(ParallelForAllCores(0, 100, [](int i) { if (i == 7) throw EAbort(); }), EAbort);
    }
    SetCpuCountForTesting(0);
    SetThreadLimit(0);  // the machine's own rule again
}

// While the main thread paints, Qt puts the paint's parts on the global pool and waits
// for them. A loop whose helpers hold every pool thread would keep them waiting until
// it ends: within the paint's scope its helpers lend their places instead.
TEST(Parallel, HelpersStepAsideWhileTheMainThreadPaints) {
    SetCpuCountForTesting(4);
    SetThreadLimit(0);  // two pool threads
    ASSERT_EQ(QThreadPool::globalInstance()->maxThreadCount(), 2);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    auto until = [&](const std::atomic<bool>& flag) {
        while (!flag.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return flag.load();
    };
    std::atomic<int> entered{0};
    std::atomic<bool> gate{false}, paintPartRan{false}, waitedInVain{false};
    std::thread caller([&] {
        ParallelFor(0, 30, [&](int) {
            // The first index of each of the three threads waits at the gate; every
            // later one needs the paint's part to have run.
            if (entered.fetch_add(1) < 3) {
                until(gate);
                return;
            }
            if (!until(paintPartRan)) waitedInVain = true;
        });
    });
    while (entered.load() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(entered.load(), 3);  // the caller and both helpers: no pool thread is free
    {
        const MainThreadPaintScope painting;
        EXPECT_TRUE(MainThreadPainting());
        gate = true;
        QThreadPool::globalInstance()->start([&] { paintPartRan = true; });
        until(paintPartRan);
    }
    EXPECT_FALSE(MainThreadPainting());
    caller.join();
    EXPECT_TRUE(paintPartRan.load());
    EXPECT_FALSE(waitedInVain.load());

    // A loop run from inside the scope by the painting thread itself still ends.
    {
        const MainThreadPaintScope painting;
        std::atomic<int> sum{0};
        ParallelFor(0, 1000, [&](int i) { sum += i; });
        EXPECT_EQ(sum.load(), 999 * 500);
    }
    QThreadPool::globalInstance()->waitForDone(20000);
    SetCpuCountForTesting(0);
    SetThreadLimit(0);
}

TEST(Parallel, FirstExceptionReachesCaller) {
    std::atomic<int> ran{0};
    try {
        ParallelFor(0, 10000, [&](int i) {
            ran++;
            if (i == 17) throw EAbort();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        });
        FAIL() << "no exception";
    } catch (const EAbort& e) {
        EXPECT_STREQ(e.ClassName(), "EAbort");
    }
    EXPECT_LT(ran.load(), 10000);  // no new index starts after the failure
}

// A helper task that throws (anything, not only std::exception) must not let it
// escape into the pool, which ends the process: Join() rethrows it once all tasks
// are done, and a destructor drops it.
TEST(Parallel, HelperExceptionsReachJoinAndNeverThePool) {
    std::atomic<int> ran{0};
    {
        PoolHelpers helpers(3, [&] {
            if (ran.fetch_add(1) == 0) throw 42;
        });
        while (ran.load() < 3) std::this_thread::yield();  // every task has run
        EXPECT_THROW(helpers.Join(), int);
        EXPECT_NO_THROW(helpers.Join());  // reported once
    }
    {
        std::atomic<bool> started{false};
        PoolHelpers helpers(1, [&] {
            started = true;
            throw std::runtime_error("dropped");
        });
        while (!started.load()) std::this_thread::yield();
    }  // the destructor waits and drops the error
    SUCCEED();
}

TEST(Parallel, EffectThreadCountRule) {
    struct { int cpus, limit, expect; } cases[] = {
        {1, 0, 1}, {2, 0, 1}, {3, 0, 2}, {4, 0, 2}, {8, 0, 6}, {16, 0, 14}, {18, 0, 16}, {64, 0, 16},
        {8, 100, 8}, {8, 2, 2}, {64, 40, 40}, {8, -5, 6},
    };
    for (auto c : cases) {
        SetCpuCountForTesting(c.cpus);
        SetThreadLimit(c.limit);
        EXPECT_EQ(EffectThreadCount(), c.expect) << c.cpus << " " << c.limit;
        EXPECT_EQ(QThreadPool::globalInstance()->maxThreadCount(), std::clamp(c.expect, 1, 12));
        EXPECT_GE(ThreadLimit(), 0);
    }
    SetThreadLimit(0);
    SetCpuCountForTesting(0);
}

TEST(Parallel, WakeSignalLosesNoWakeUp) {
    // Rounds of work handed to waiters that only take it after a wake-up, some always
    // sleeping at once, some spinning first; the publisher sometimes pauses so that
    // all of them fall asleep. A lost wake-up leaves a round unfinished.
    WakeSignal signal;
    std::atomic<int> remaining{0}, taken{0};
    const std::chrono::nanoseconds spins[] = {std::chrono::nanoseconds(0), std::chrono::microseconds(5),
                                              std::chrono::nanoseconds(0), std::chrono::microseconds(30)};
    std::vector<std::thread> waiters;
    for (auto spin : spins)
        waiters.emplace_back([&, spin] {
            for (;;) {
                const uint64_t seen = signal.Count();
                bool worked = false;
                while (remaining.fetch_sub(1) > 0) {
                    taken.fetch_add(1);
                    worked = true;
                }
                if (!worked && !signal.Wait(seen, spin)) return;
            }
        });
    constexpr int kRounds = 3000, kItems = 3;
    bool stuck = false;
    for (int r = 0; r < kRounds && !stuck; ++r) {
        remaining.store(kItems);
        signal.Notify();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (taken.load() < (r + 1) * kItems && !stuck) {
            std::this_thread::yield();
            stuck = std::chrono::steady_clock::now() > deadline;
        }
        if (r % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    signal.Stop();
    for (auto& t : waiters) t.join();
    EXPECT_FALSE(stuck) << "a round was never finished: " << taken.load() << " items taken";
    EXPECT_EQ(taken.load(), kRounds * kItems);
}

TEST(Parallel, WakeSignalStopEndsWaits) {
    WakeSignal signal;
    std::atomic<int> ended{0}, stoppedSeen{0};
    std::vector<std::thread> waiters;
    for (int k = 0; k < 3; ++k)
        waiters.emplace_back([&, k] {
            const bool running = signal.Wait(signal.Count(), std::chrono::microseconds(k == 0 ? 0 : 100));
            stoppedSeen += running ? 0 : 1;
            ++ended;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ended.load(), 0) << "a wait ended with nothing to end it";
    signal.Stop();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(stoppedSeen.load(), 3);
    EXPECT_FALSE(signal.Wait(signal.Count(), std::chrono::microseconds(100)));  // after the stop too
}
