#pragma once
// Paint jobs that run one after another, in the order they were added, on a helper
// thread of the global pool while the adding thread goes on with its own work (or
// on the adding thread itself while it waits and the helper is busy elsewhere).
// The adding thread reads the picture only where no pending job writes: Settle()
// returns once every job added so far whose box meets the region has run, so the
// picture it reads is the one a plain loop would read at that point.
#include "gfx/parallel.h"

#include <QRect>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace tq {

class OrderedPaintQueue {
public:
    OrderedPaintQueue();
    // Stops the helper once the job it runs is done; jobs that never ran are dropped
    // (call Finish() first to run them).
    ~OrderedPaintQueue();
    OrderedPaintQueue(const OrderedPaintQueue&) = delete;
    OrderedPaintQueue& operator=(const OrderedPaintQueue&) = delete;

    // `job` writes the picture only inside `box`.
    void Add(const QRect& box, std::function<void()> job);
    // Returns once every job added so far whose box meets `region` has run.
    void Settle(const QRect& region);
    // Returns once every job added so far has run.
    void Finish();

private:
    struct Job {
        QRect box;
        std::function<void()> run;
    };
    void WaitDone(int64_t count);
    // Runs jobs in order until `count` have run or none is left; the caller holds exec_.
    void RunUntil(int64_t count);
    void HelperLoop();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;  // added and not yet done; the front one may be running
    int64_t added_ = 0, done_ = 0;
    bool stop_ = false;
    std::mutex exec_;  // held by the thread that runs jobs
    std::unique_ptr<PoolHelpers> helper_;
};

} // namespace tq
