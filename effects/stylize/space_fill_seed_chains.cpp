// The seed chains of a size pass cut into segments.
#include "effects/stylize/space_fill_seed_chains.h"

namespace tq {

SpaceFillSeedChains::SpaceFillSeedChains(std::vector<int> segmentsPerChain, std::function<bool(int, int)> pick,
                                         std::function<void(int, int)> evaluate)
    : segments_(std::move(segmentsPerChain)), pick_(std::move(pick)), evaluate_(std::move(evaluate)) {
    for (int k = 0; k < static_cast<int>(segments_.size()); ++k)
        if (segments_[k] > 0) unstarted_.push_back(k);
}

void SpaceFillSeedChains::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto fail = [&] {
        if (!lock.owns_lock()) lock.lock();
        --running_;
        failed_ = true;
        changed_.notify_all();
    };
    for (;;) {
        if (failed_) return;
        if (!unstarted_.empty()) {
            // A chain of its own, picked to its end; its segments go to whoever is free.
            const int chain = unstarted_.front();
            unstarted_.pop_front();
            ++running_;
            for (int segment = 0; segment < segments_[chain]; ++segment) {
                lock.unlock();
                bool picked = false;
                try {
                    picked = pick_(chain, segment);
                } catch (...) {
                    fail();
                    throw;
                }
                lock.lock();
                if (!picked || failed_) break;
                evaluations_.emplace_back(chain, segment);
                if (waiting_ > 0) changed_.notify_one();
            }
            --running_;
            continue;
        }
        if (!evaluations_.empty()) {
            const auto [chain, segment] = evaluations_.front();
            evaluations_.pop_front();
            ++running_;
            lock.unlock();
            try {
                evaluate_(chain, segment);
            } catch (...) {
                fail();
                throw;
            }
            lock.lock();
            --running_;
            continue;
        }
        // Nothing queued: done when nobody runs a chain or a segment, else one may
        // queue more.
        if (running_ == 0) {
            if (waiting_ > 0) changed_.notify_all();
            return;
        }
        ++waiting_;
        changed_.wait(lock);
        --waiting_;
    }
}

} // namespace tq
