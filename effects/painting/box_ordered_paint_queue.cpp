#include "effects/painting/box_ordered_paint_queue.h"

#include <algorithm>
#include <limits>

namespace tq {

namespace {
// Jobs waiting at most; the adding thread waits for the older half beyond that.
constexpr size_t kMaxPending = 1024;
// How far past the oldest pending job a runner looks for one that may start.
constexpr size_t kLookAhead = 32;
} // namespace

BoxOrderedPaintQueue::BoxOrderedPaintQueue(int runners) {
    helpers_ = std::make_unique<PoolHelpers>(std::max(1, runners), [this] { HelperLoop(); });
}

BoxOrderedPaintQueue::~BoxOrderedPaintQueue() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    work_.notify_all();
    progress_.notify_all();
    helpers_.reset();  // waits for the helpers, or takes them back when they never started
}

void BoxOrderedPaintQueue::Add(const QRect& box, std::function<void()> job) {
    size_t pending;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back({box, std::move(job)});
        ++added_;
        pending = jobs_.size();
        if (idleRunners_ > 0) work_.notify_one();
    }
    if (pending > kMaxPending) WaitDone(added_ - static_cast<int64_t>(kMaxPending / 2));
}

void BoxOrderedPaintQueue::Settle(const QRect& region) {
    int64_t need = -1;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (size_t k = jobs_.size(); k-- > 0;)
            if (!jobs_[k].done && jobs_[k].box.intersects(region)) {
                need = done_ + static_cast<int64_t>(k) + 1;
                break;
            }
    }
    if (need >= 0) WaitDone(need);
}

bool BoxOrderedPaintQueue::RunOne(std::unique_lock<std::mutex>& lock, int64_t below) {
    if (stop_) return false;
    const size_t reach = static_cast<size_t>(std::clamp<int64_t>(below - done_, 0, static_cast<int64_t>(jobs_.size())));
    const size_t look = std::min(reach, kLookAhead);
    for (size_t k = 0; k < look; ++k) {
        Job& job = jobs_[k];
        if (job.started) continue;
        bool free = true;
        for (size_t j = 0; j < k && free; ++j) free = jobs_[j].done || !jobs_[j].box.intersects(job.box);
        if (!free) continue;
        job.started = true;
        if (idleRunners_ > 0) work_.notify_one();
        lock.unlock();
        job.run();  // the deque keeps the job in place while others are added or leave
        lock.lock();
        job.done = true;
        job.run = nullptr;
        while (!jobs_.empty() && jobs_.front().done) {
            jobs_.pop_front();
            ++done_;
        }
        // A job that ended may free later ones for a sleeping runner.
        if (idleRunners_ > 0) work_.notify_one();
        if (adderWaiting_) progress_.notify_all();
        return true;
    }
    return false;
}

void BoxOrderedPaintQueue::WaitDone(int64_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (done_ < count && !stop_)
        if (!RunOne(lock, count)) {
            adderWaiting_ = true;
            progress_.wait(lock);
            adderWaiting_ = false;
        }
}

void BoxOrderedPaintQueue::HelperLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_)
        if (!RunOne(lock, std::numeric_limits<int64_t>::max())) {
            ++idleRunners_;
            work_.wait(lock);
            --idleRunners_;
        }
}

} // namespace tq
