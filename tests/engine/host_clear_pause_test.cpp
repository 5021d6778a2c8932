// Clearing the effect host while processing is paused and a worker waits at the pause
// gate inside its cancel question.
#include "fake_host.h"

#include "engine/effect_context.h"
#include "engine/effect_host.h"

#include <gtest/gtest.h>

#include <QSemaphore>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace tq {
namespace {

TEST(EffectHostClear, LiftsAPauseThatHoldsAWorkerInsideTheHost) {
    testing::FakeHost host;  // installs itself
    SetEffectPaused(true);
    std::atomic<bool> asking{false};
    std::thread worker([&] {
        HostGet(false, [&](IEffectHost& h) {
            asking = true;
            return h.GetCancel();  // blocks at the pause gate while holding the host
        });
    });
    while (!asking.load()) std::this_thread::yield();
    auto cleared = std::async(std::launch::async, [] { SetEffectHost(nullptr); });
    // A bound against a hang, not a timing check.
    const bool done = cleared.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!done) SetEffectPaused(false);  // let the test end
    worker.join();
    cleared.wait();
    EXPECT_TRUE(done);
    EXPECT_FALSE(EffectsPaused());
    EXPECT_FALSE(HasEffectHost());
}

// While the pause dialog shows, the main thread paints it, and Qt's painter may wait
// for the global pool; a worker paused on the pool's only thread lends its place.
TEST(EffectPause, AWorkerPausedOnThePoolLendsItsPlace) {
    QThreadPool* pool = QThreadPool::globalInstance();
    const int savedMax = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    SetEffectPaused(true);
    std::atomic<bool> waiting{false};
    pool->start([&] {
        waiting = true;
        WaitWhilePaused();
    });
    while (!waiting.load()) std::this_thread::yield();
    // A bound against a hang, not a timing check.
    QSemaphore fill;
    pool->start([&] { fill.release(); });
    const bool filled = fill.tryAcquire(1, 10000);
    SetEffectPaused(false);
    pool->waitForDone();
    pool->setMaxThreadCount(savedMax);
    EXPECT_TRUE(filled);
}

} // namespace
} // namespace tq
