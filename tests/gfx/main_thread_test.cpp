#include "gfx/exceptions.h"
#include "gfx/main_thread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <thread>
#include <vector>

using namespace tq;

namespace {
void PumpUntil(const std::atomic<bool>& flag) {
    while (!flag) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}
} // namespace

TEST(MainThread, SynchronizeRunsOnMainAndKeepsOrderWithQueue) {
    ASSERT_TRUE(IsMainThread());
    std::vector<int> order;
    bool onMain = false;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        EXPECT_FALSE(IsMainThread());
        Queue([&] { order.push_back(1); });
        Queue([&] { order.push_back(2); });
        Synchronize([&] { onMain = IsMainThread(); order.push_back(3); });
        done = true;
    });
    PumpUntil(done);
    worker.join();
    EXPECT_TRUE(onMain);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(MainThread, DirectOnMainAndDeferredWithForceQueue) {
    int x = 0;
    Synchronize([&] { x = 1; });
    EXPECT_EQ(x, 1);
    Queue([&] { x = 2; });
    EXPECT_EQ(x, 2);
    ForceQueue([&] { x = 3; });
    EXPECT_EQ(x, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(x, 3);
}

TEST(MainThread, SynchronizeRethrowsToWorker) {
    std::atomic<bool> done{false};
    std::string cls;
    std::thread worker([&] {
        try {
            Synchronize([] { throw Exception("boom"); });
        } catch (const Exception& e) {
            cls = e.ClassName();
        }
        done = true;
    });
    PumpUntil(done);
    worker.join();
    EXPECT_EQ(cls, "Exception");
}

// A pool thread waiting for the main thread must not starve the main thread of the
// pool: Qt's painter splits large anti-aliased fills across the global pool and waits
// for them, and on a two-core machine the pool holds a single thread.
TEST(MainThread, APoolThreadWaitingInSynchronizeLendsItsPlace) {
    QThreadPool* pool = QThreadPool::globalInstance();
    const int savedMax = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    std::atomic<bool> waiting{false}, done{false};
    pool->start([&] {
        waiting = true;
        Synchronize([] {});
        done = true;
    });
    while (!waiting) QThread::msleep(1);
    // The main thread needs the pool before it serves the waiting thread, as the
    // painter does. The bound only ends a wait that would otherwise never end.
    QSemaphore fill;
    pool->start([&] { fill.release(); });
    const bool filled = fill.tryAcquire(1, 10000);
    EXPECT_TRUE(filled);
    PumpUntil(done);
    pool->waitForDone();
    pool->setMaxThreadCount(savedMax);
}
