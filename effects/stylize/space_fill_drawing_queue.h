#pragma once
// The painting of accepted shapes on a thread of its own, in the order they were
// accepted, while the placement goes on: what is painted never changes where the next
// shapes go. Whoever reads the picture settles the queue first.
#include "effects/stylize/space_fill_context.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tq {

class SpaceFillDrawingQueue {
public:
    explicit SpaceFillDrawingQueue(std::function<void(const SFDCandidate&)> draw);
    // Stops the thread; shapes not yet painted are dropped (the run was given up).
    ~SpaceFillDrawingQueue();
    SpaceFillDrawingQueue(const SpaceFillDrawingQueue&) = delete;
    SpaceFillDrawingQueue& operator=(const SpaceFillDrawingQueue&) = delete;

    // Waits while the queue holds kHeld shapes, so that a placement far ahead of the
    // painting does not pile them up.
    // Shapes are handed over 64 at a time (and by Settle).
    void Push(const SFDCandidate& shape);
    static constexpr size_t kHeld = 4096;
    static constexpr size_t kHandOver = 64;
    // Returns once every shape pushed so far is painted; passes on what the painting
    // threw.
    void Settle();

private:
    void HandOver();
    void Work();

    std::vector<SFDCandidate> pushed_;  // the placing thread's, not yet handed over

    std::function<void(const SFDCandidate&)> draw_;
    std::mutex mutex_;
    std::condition_variable wake_;     // the painting thread: shapes or stop
    std::condition_variable settled_;  // Settle: nothing left
    std::condition_variable room_;     // Push: the queue has room again
    std::vector<SFDCandidate> waiting_;
    bool painting_ = false;            // the thread is painting a taken batch
    bool idle_ = false;                // the thread waits for shapes
    bool stop_ = false;
    std::atomic<bool> givenUp_{false};  // stop_ for the painting loop, read without the lock
    std::exception_ptr failure_;
    std::thread thread_;
};

} // namespace tq
