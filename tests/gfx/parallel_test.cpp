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
