// The seed chains of a size pass cut into segments.
#include "effects/stylize/space_fill_seed_chains.h"

namespace tq {

SpaceFillSeedChains::SpaceFillSeedChains(std::vector<int> segmentsPerChain, std::function<bool(int, int)> pick,
                                         std::function<void(int, int)> evaluate)
    : segments_(std::move(segmentsPerChain)), pick_(std::move(pick)), evaluate_(std::move(evaluate)) {
    for (int k = 0; k < static_cast<int>(segments_.size()); ++k)
        if (segments_[k] > 0) picks_.emplace_back(k, 0);
}

void SpaceFillSeedChains::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (failed_) return;
        if (picks_.empty()) {
            // Nothing queued: done when nobody runs a segment, else it may queue more.
            if (running_ == 0) return;
            changed_.wait(lock);
            continue;
        }
        const auto [chain, segment] = picks_.front();
        picks_.pop_front();
        ++running_;
        lock.unlock();
        try {
            if (pick_(chain, segment)) {
                if (segment + 1 < segments_[chain]) {
                    lock.lock();
                    picks_.emplace_back(chain, segment + 1);
                    changed_.notify_one();
                    lock.unlock();
                }
                // The segment's seeds are still in this thread's cache.
                evaluate_(chain, segment);
            }
        } catch (...) {
            if (!lock.owns_lock()) lock.lock();
            --running_;
            failed_ = true;
            changed_.notify_all();
            throw;
        }
        lock.lock();
        --running_;
        changed_.notify_all();
    }
}

} // namespace tq
