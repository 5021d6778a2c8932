// Work handed to a global-pool thread: where it runs, and what comes back from it.
#include "gfx/pool_thread.h"

#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <semaphore>
#include <stdexcept>

using namespace tq;

namespace {
bool OnPoolThread() { return QThreadPool::globalInstance()->contains(QThread::currentThread()); }
} // namespace

TEST(PoolThread, WorkFromOutsideThePoolRunsOnAPoolThreadAndIsWaitedFor) {
    ASSERT_FALSE(OnPoolThread());
    bool ranOnPool = false, finished = false;
    RunOnPoolThread([&] {
        ranOnPool = OnPoolThread();
        QThread::msleep(20);
        finished = true;
    });
    EXPECT_TRUE(ranOnPool);
    EXPECT_TRUE(finished);
}

TEST(PoolThread, WorkFromAPoolThreadRunsInPlace) {
    std::binary_semaphore done(0);
    QThread* outer = nullptr;
    QThread* inner = nullptr;
    QThreadPool::globalInstance()->start([&] {
        outer = QThread::currentThread();
        RunOnPoolThread([&] { inner = QThread::currentThread(); });
        done.release();
    });
    done.acquire();
    EXPECT_EQ(inner, outer);
}

TEST(PoolThread, AnExceptionOfTheWorkReachesTheCaller) {
    EXPECT_THROW(RunOnPoolThread([] { throw std::runtime_error("lost"); }), std::runtime_error);
}

// With every pool thread busy the work runs on the calling thread rather than wait
// for one (which could wait on work that waits for the caller).
TEST(PoolThread, WithNoFreePoolThreadTheWorkRunsOnTheCaller) {
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    std::counting_semaphore<1024> started(0), release(0);
    for (int i = 0; i < threads; ++i)
        pool->start([&] {
            started.release();
            release.acquire();
        });
    for (int i = 0; i < threads; ++i) started.acquire();
    QThread* ranOn = nullptr;
    RunOnPoolThread([&] { ranOn = QThread::currentThread(); });
    release.release(threads);
    pool->waitForDone();
    EXPECT_EQ(ranOn, QThread::currentThread());
}
