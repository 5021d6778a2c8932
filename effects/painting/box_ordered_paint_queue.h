#pragma once
// Paint jobs that run in the order they were added wherever their boxes meet, on up
// to `runners` helper threads of the global pool while the adding thread goes on with
// its own work (and on the adding thread itself while it waits). A job may start once
// every job added before it whose box meets its own has run, so jobs over disjoint
// parts of the picture run at once and every pixel sees its jobs in order, as a plain
// loop over the jobs would. Jobs must write the picture only inside their boxes and
// share nothing else that they write.
// The adding thread reads the picture only where no pending job writes: Settle()
// returns once every job added so far whose box meets the region has run.
#include "gfx/parallel.h"

#include <QRect>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace tq {

class BoxOrderedPaintQueue {
public:
    explicit BoxOrderedPaintQueue(int runners);
    // Stops the helpers once the jobs they run are done; jobs that never started are
    // dropped (call Finish() first to run them).
    ~BoxOrderedPaintQueue();
    BoxOrderedPaintQueue(const BoxOrderedPaintQueue&) = delete;
    BoxOrderedPaintQueue& operator=(const BoxOrderedPaintQueue&) = delete;

    // `job` writes the picture only inside `box` (not empty).
    void Add(const QRect& box, std::function<void()> job);
    // Returns once every job added so far whose box meets `region` has run.
    void Settle(const QRect& region);
    // Returns once the first `count` jobs added have run.
    void SettleFirst(int64_t count) { WaitDone(count); }
    // Returns once every job added so far has run.
    void Finish() { WaitDone(added_); }
    // How many jobs were added so far (for the adding thread).
    int64_t AddedCount() const { return added_; }

private:
    struct Job {
        QRect box;
        std::function<void()> run;
        bool started = false, done = false;
    };
    // Runs the first job that may start and whose number is below `below`; false when
    // there is none. Called and returns with `lock` held.
    bool RunOne(std::unique_lock<std::mutex>& lock, int64_t below);
    void WaitDone(int64_t count);
    void HelperLoop();

    std::mutex mutex_;
    // Runners sleep on `work_` and are woken one at a time: by a new job, or by a
    // runner that took a job while others slept (the next may find another). The
    // adding thread sleeps on `progress_`, woken whenever a job ends.
    std::condition_variable work_, progress_;
    int idleRunners_ = 0;
    bool adderWaiting_ = false;
    std::deque<Job> jobs_;  // job number done_ first; done ones leave from the front
    int64_t added_ = 0, done_ = 0;
    bool stop_ = false;
    std::unique_ptr<PoolHelpers> helpers_;
};

} // namespace tq
