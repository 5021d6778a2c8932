// The painting thread of the space-filling effects.
#include "effects/stylize/space_fill_drawing_queue.h"

#include "gfx/vector_state.h"

#include <utility>

namespace tq {

// Shapes pass through three vectors: the placing thread collects them in pushed_ without a lock,
// HandOver appends them to waiting_ under mutex_, and Work swaps waiting_ into its own batch and
// paints with the mutex released. Settle returns when waiting_ is empty and painting_ is false,
// and rethrows a failure Work has stored. Since pushed_ has no lock, Push and Settle belong to one
// thread. thread_ is the last member, so everything Work touches exists before it starts.
SpaceFillDrawingQueue::SpaceFillDrawingQueue(std::function<void(const SFDCandidate&)> draw)
    : draw_(std::move(draw)), thread_([this] { Work(); }) {}

SpaceFillDrawingQueue::~SpaceFillDrawingQueue() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        givenUp_ = true;
        waiting_.clear();
    }
    wake_.notify_one();
    thread_.join();
}

void SpaceFillDrawingQueue::Push(const SFDCandidate& shape) {
    pushed_.push_back(shape);
    if (pushed_.size() >= kHandOver) HandOver();
}

void SpaceFillDrawingQueue::HandOver() {
    if (pushed_.empty()) return;
    bool wake = false;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The limit is tested before the append, so 4095 waiting shapes plus a hand-over of 64 can
        // make 4159. An idle painter must be woken before the wait, as only its swap makes room.
        if (waiting_.size() >= kHeld) {
            if (idle_) wake_.notify_one();
            room_.wait(lock, [this] { return waiting_.size() < kHeld || stop_; });
        }
        waiting_.insert(waiting_.end(), pushed_.begin(), pushed_.end());
        wake = idle_;
    }
    pushed_.clear();
    if (wake) wake_.notify_one();
}

void SpaceFillDrawingQueue::Settle() {
    HandOver();
    std::unique_lock<std::mutex> lock(mutex_);
    if (!waiting_.empty() && idle_) wake_.notify_one();
    settled_.wait(lock, [this] { return (waiting_.empty() && !painting_) || stop_; });
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void SpaceFillDrawingQueue::Work() {
    ClearUpperVectorState();  // a new thread starts with its creator's register state
    std::vector<SFDCandidate> batch;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        idle_ = true;
        wake_.wait(lock, [this] { return stop_ || !waiting_.empty(); });
        idle_ = false;
        if (stop_) break;
        batch.swap(waiting_);
        painting_ = true;
        lock.unlock();
        room_.notify_all();
        std::exception_ptr failure;
        try {
            for (const SFDCandidate& shape : batch) {
                if (givenUp_.load(std::memory_order_relaxed)) break;
                draw_(shape);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        batch.clear();
        lock.lock();
        // A failed batch loses its remaining shapes, but later batches are still painted; the
        // first failure stays until Settle takes it.
        if (failure && !failure_) failure_ = failure;
        painting_ = false;
        if (waiting_.empty()) settled_.notify_all();
    }
    painting_ = false;
    settled_.notify_all();
    room_.notify_all();
}

} // namespace tq
