// The window's repaint while the global pool is busy: Qt splits large fills across that
// pool and waits for the parts, so the repaint needs room there of its own.
#include "held_pool.h"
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

using testing::HeldPool;
using testing::MainWindowTest;

TEST_F(MainWindowTest, RepaintFindsRoomInABusyPool) {
    ShowSettled();
    form->resize(1400, 900);
    QCoreApplication::processEvents();
    // Every thread of the pool is held, as an effect's loop holds them.
    HeldPool held;
    ASSERT_TRUE(held.Hold(QThreadPool::globalInstance()->maxThreadCount()));
    form->update();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    EXPECT_TRUE(held.BeforeBound());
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
    bool paintedWhileHeld = false;
    {
        HeldPool held;
        std::atomic<bool> helping{false};
        pool->start([&] {
            PoolHelpers helper(1, [&] {
                helping = true;
                held.Wait();
            });
            {
                const PoolThreadLoan lent;  // as while waiting for the main thread
                while (!helping.load() && held.BeforeBound())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            held.Wait();
            helper.Join();
        });
        while (!helping.load() && held.BeforeBound()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(helping.load());
        form->update();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        paintedWhileHeld = held.BeforeBound();
    }
    pool->setMaxThreadCount(threads);
    EXPECT_TRUE(paintedWhileHeld);
}

} // namespace
} // namespace tq
