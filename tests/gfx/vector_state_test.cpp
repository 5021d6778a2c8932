// Pool tasks start with the upper halves of the vector registers unused, even on
// threads that some earlier code left with them in use.
#include "gfx/parallel.h"
#include "gfx/pool_thread.h"
#include "gfx/vector_state.h"
#include "upper_vector_state.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <atomic>
#include <semaphore>

namespace tq {

#ifdef TM_TEST_UPPER_STATE
using namespace tq::test;

namespace {

// Runs `start` with every call of `work` dirtying its thread afterwards, so a task
// that follows on the same thread finds the upper halves in use unless it clears them.
struct DirtyCounter {
    std::atomic<int> calls{0}, dirty{0};
    void Visit() {
        ++calls;
        if (UpperHalvesInUse()) ++dirty;
        DirtyUpperHalves();
    }
};

} // namespace
#endif

TEST(VectorState, PoolTasksStartWithTheUpperHalvesCleared) {
#ifdef TM_TEST_UPPER_STATE
    if (!CanReadStateInUse()) GTEST_SKIP() << "the processor does not report its register state";
    DirtyUpperHalves();
    if (!UpperHalvesInUse()) GTEST_SKIP() << "the processor does not keep the upper halves marked";

    // Leave every pool thread dirty, then run each kind of task twice over.
    DirtyCounter warm;
    ParallelFor(0, 64, [&](int) { warm.Visit(); });
    for (int round = 0; round < 2; ++round) {
        // One index: run on the caller. Two: on the caller and a pool thread, both dirty
        // before (the bodies here leave their thread as they found it).
        for (int count : {1, 2}) {
            std::atomic<int> dirty{0};
            DirtyUpperHalves();
            ParallelFor(0, count, [&](int) { dirty += UpperHalvesInUse() ? 1 : 0; });
            EXPECT_EQ(dirty.load(), 0) << "ParallelFor over " << count << ", round " << round;
        }

        DirtyCounter helpers;
        {
            PoolHelpers team(3, [&] { helpers.Visit(); });
            team.Join();
        }
        EXPECT_EQ(helpers.dirty.load(), 0) << "PoolHelpers, round " << round;

        DirtyCounter pooled;
        DirtyUpperHalves();
        RunOnPoolThread([&] { pooled.Visit(); });
        EXPECT_EQ(pooled.dirty.load(), 0) << "RunOnPoolThread, round " << round;
    }

    // With no pool thread free the caller runs the task itself, cleared all the same.
    {
        QThreadPool* pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        pool->setMaxThreadCount(1);
        std::binary_semaphore running(0), release(0);
        pool->start([&] {
            running.release();
            release.acquire();
        });
        running.acquire();
        DirtyCounter onCaller;
        DirtyUpperHalves();
        RunOnPoolThread([&] { onCaller.Visit(); });
        release.release();
        pool->waitForDone();
        pool->setMaxThreadCount(threads);
        EXPECT_EQ(onCaller.calls.load(), 1);
        EXPECT_EQ(onCaller.dirty.load(), 0) << "RunOnPoolThread with the pool busy";
    }

    DirtyUpperHalves();
    ClearUpperVectorState();
    EXPECT_FALSE(UpperHalvesInUse());
#else
    GTEST_SKIP() << "no such registers on this processor";
#endif
}

} // namespace tq
