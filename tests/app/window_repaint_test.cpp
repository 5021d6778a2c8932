// The window's repaint while the global pool is busy: Qt splits large fills across that
// pool and waits for the parts, so the repaint needs room there of its own.
#include "main_window_test_support.h"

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

} // namespace
} // namespace tq
