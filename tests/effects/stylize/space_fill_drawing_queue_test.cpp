// The painting queue of the space-filling effects: every shape painted once, in the
// order given, all of them by the time Settle returns; a failure of the painting
// reaches the run; giving up mid-way neither hangs nor paints on.
#include "effects/stylize/space_fill_drawing_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace tq;

namespace {

SFDCandidate Numbered(int i) {
    SFDCandidate c;
    c.X = static_cast<float>(i);
    return c;
}

} // namespace

TEST(SpaceFillDrawingQueue, PaintsInOrderAndSettles) {
    std::vector<int> painted;  // touched by the painting thread only until Settle returns
    SpaceFillDrawingQueue queue([&](const SFDCandidate& c) {
        if (static_cast<int>(c.X) % 97 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        painted.push_back(static_cast<int>(c.X));
    });
    int pushed = 0;
    for (int round = 0; round < 50; ++round) {
        for (int k = 0; k < round * 7 + 1; ++k) queue.Push(Numbered(pushed++));
        queue.Settle();
        ASSERT_EQ(static_cast<int>(painted.size()), pushed) << round;
    }
    for (int i = 0; i < pushed; ++i) ASSERT_EQ(painted[i], i);
    queue.Settle();  // nothing waiting: returns at once
    EXPECT_EQ(static_cast<int>(painted.size()), pushed);
}

// Settle while a shape is being painted (the queue itself empty) waits for it.
TEST(SpaceFillDrawingQueue, SettleWaitsForTheShapeInHand) {
    std::atomic<bool> started{false};
    std::vector<int> painted;
    SpaceFillDrawingQueue queue([&](const SFDCandidate& c) {
        started = true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        painted.push_back(static_cast<int>(c.X));
    });
    const int batch = static_cast<int>(SpaceFillDrawingQueue::kHandOver);  // handed over at once
    for (int round = 0; round < 3; ++round) {
        started = false;
        for (int i = 0; i < batch; ++i) queue.Push(Numbered(round * batch + i));
        while (!started) std::this_thread::yield();
        queue.Settle();
        ASSERT_EQ(static_cast<int>(painted.size()), (round + 1) * batch);
    }
}

TEST(SpaceFillDrawingQueue, PaintingFailureReachesSettle) {
    SpaceFillDrawingQueue queue([](const SFDCandidate& c) {
        if (c.X == 3) throw std::runtime_error("out of memory");
    });
    for (int i = 0; i < 6; ++i) queue.Push(Numbered(i));
    EXPECT_THROW(queue.Settle(), std::runtime_error);
    queue.Push(Numbered(7));
    EXPECT_NO_THROW(queue.Settle());  // reported once
}

TEST(SpaceFillDrawingQueue, GivingUpDropsWhatIsLeft) {
    std::atomic<int> painted{0};
    {
        SpaceFillDrawingQueue queue([&](const SFDCandidate&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++painted;
        });
        for (int i = 0; i < 100000; ++i) queue.Push(Numbered(i));
    }  // the run was cancelled: the queue goes without settling
    EXPECT_LT(painted.load(), 100000);
}

// A placement far ahead of a slow painting waits for room: the queue never holds more
// than its bound, and every shape is still painted in order.
TEST(SpaceFillDrawingQueue, HoldsAtMostItsBound) {
    std::vector<int> painted;
    std::atomic<size_t> largestBacklog{0};
    std::atomic<int> pushed{0};
    SpaceFillDrawingQueue queue([&](const SFDCandidate& c) {
        const size_t backlog = static_cast<size_t>(pushed.load()) - painted.size();
        if (backlog > largestBacklog) largestBacklog = backlog;
        // A painting slower than the pushing.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(2);
        while (std::chrono::steady_clock::now() < until) {
        }
        painted.push_back(static_cast<int>(c.X));
    });
    const int total = 10 * static_cast<int>(SpaceFillDrawingQueue::kHeld);
    for (int i = 0; i < total; ++i) {
        queue.Push(Numbered(i));
        ++pushed;
    }
    queue.Settle();
    ASSERT_EQ(static_cast<int>(painted.size()), total);
    for (int i = 0; i < total; ++i) ASSERT_EQ(painted[i], i);
    // The shapes waiting, the batch in hand and those not yet handed over.
    EXPECT_LE(largestBacklog.load(), 2 * SpaceFillDrawingQueue::kHeld + 2 * SpaceFillDrawingQueue::kHandOver);
}
