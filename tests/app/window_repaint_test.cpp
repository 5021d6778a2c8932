// The window's repaint while the global pool is busy: Qt splits large fills across that
// pool and waits for the parts, so the repaint needs room there of its own.
#include "main_window_test_support.h"

#include "gfx/main_thread.h"
#include "gfx/parallel.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <thread>

namespace tq {
namespace {

using testing::MainWindowTest;

TEST_F(MainWindowTest, RepaintFindsRoomInABusyPool) {
    ShowSettled();
    form->resize(1400, 900);
    QCoreApplication::processEvents();
    // Every thread of the pool is held, as an effect's loop holds them (bounded, so a
    // fault cannot hang the suite).
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    std::atomic<int> holding{0};
    std::atomic<bool> release{false};
    for (int k = 0; k < threads; ++k)
        pool->start([&] {
            ++holding;
            while (!release.load() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    while (holding.load() < threads && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(holding.load(), threads);
    form->update();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    const bool paintedWhileHeld = std::chrono::steady_clock::now() < deadline;
    release = true;
    pool->waitForDone(10000);
    EXPECT_TRUE(paintedWhileHeld);
}

// As on two processors: the pool has one thread. An effect's worker holds it, and a
// helper of its own runs beside it, started on the place the worker lent while it
// waited for the main thread; the pool now runs over its limit. The repaint's room
// must cover that too, or the repaint waits for the effect to end.
TEST_F(MainWindowTest, RepaintFindsRoomWhenTheEffectRunsOverTheLimit) {
    ShowSettled();
    form->resize(1400, 900);
    QCoreApplication::processEvents();
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    std::atomic<bool> helping{false}, release{false};
    auto hold = [&] {
        while (!release.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    pool->start([&] {
        PoolHelpers helper(1, [&] {
            helping = true;
            hold();
        });
        {
            const PoolThreadLoan lent;  // as while waiting for the main thread
            while (!helping.load() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        hold();
        helper.Join();
    });
    while (!helping.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(helping.load());
    form->update();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    const bool paintedWhileHeld = std::chrono::steady_clock::now() < deadline;
    release = true;
    pool->waitForDone(10000);
    pool->setMaxThreadCount(threads);
    EXPECT_TRUE(paintedWhileHeld);
}

} // namespace
} // namespace tq
