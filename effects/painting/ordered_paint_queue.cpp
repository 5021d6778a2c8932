#include "effects/painting/ordered_paint_queue.h"

#include <limits>

namespace tq {

namespace {
// Jobs waiting at most; the adding thread waits for the older half beyond that.
constexpr size_t kMaxPending = 1024;
} // namespace

OrderedPaintQueue::OrderedPaintQueue() {
    helper_ = std::make_unique<PoolHelpers>(1, [this] { HelperLoop(); });
}

OrderedPaintQueue::~OrderedPaintQueue() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    helper_.reset();  // waits for the helper, or takes it back when it never started
}

void OrderedPaintQueue::Add(const QRect& box, std::function<void()> job) {
    size_t pending;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back({box, std::move(job)});
        ++added_;
        pending = jobs_.size();
    }
    changed_.notify_all();
    if (pending > kMaxPending) WaitDone(added_ - static_cast<int64_t>(kMaxPending / 2));
}

void OrderedPaintQueue::Settle(const QRect& region) {
    int64_t need = -1;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (size_t k = jobs_.size(); k-- > 0;)
            if (jobs_[k].box.intersects(region)) {
                need = done_ + static_cast<int64_t>(k) + 1;
                break;
            }
    }
    if (need >= 0) WaitDone(need);
}

void OrderedPaintQueue::Finish() { WaitDone(added_); }

void OrderedPaintQueue::WaitDone(int64_t count) {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (done_ >= count) return;
        }
        if (exec_.try_lock()) {
            RunUntil(count);
            exec_.unlock();
            continue;
        }
        // The helper runs jobs and goes on until none is left, so it will reach
        // `count` (only this thread adds jobs).
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return done_ >= count; });
        return;
    }
}

void OrderedPaintQueue::RunUntil(int64_t count) {
    for (;;) {
        std::function<void()>* job;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (jobs_.empty() || done_ >= count || stop_) return;
            job = &jobs_.front().run;  // stays put while others are added at the back
        }
        (*job)();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            jobs_.pop_front();
            ++done_;
        }
        changed_.notify_all();
    }
}

void OrderedPaintQueue::HelperLoop() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
            if (stop_) return;
        }
        std::lock_guard<std::mutex> running(exec_);
        RunUntil(std::numeric_limits<int64_t>::max());
    }
}

} // namespace tq
