/*
 * Runs worker threads that claim issued items and evaluate them ahead of time on shadow painters.
 * Each worker owns two shadow slots, so shadows and Busy need 2 * count entries. Claim hands out
 * indices, State settles who evaluates an item and then publishes the result, and Quit ends the
 * loops.
 */
#include "effects/classic/speculation_workers.h"

#include "effects/classic/painter.h"
#include "effects/classic/speculation_run.h"
#include "effects/oldpaint/painter_hooks.h"
#include "gfx/parallel.h"

#include <ctime>

namespace tq::classic {

namespace {

// Idle rounds a worker spins before it starts yielding.
constexpr int32_t kSpin = 199;

} // namespace

SpeculationWorkers::SpeculationWorkers(SpeculationRun& run, std::vector<Painter*> shadows, int32_t count)
    : run_(run), shadows_(std::move(shadows)) {
    threads_.reserve(size_t(count));
    try {
        for (int32_t i = 0; i < count; ++i) threads_.emplace_back([this, i] { Execute(i); });
    } catch (...) {
        // The destructor does not run when the constructor throws, and destroying a joinable
        // thread ends the process, so the started workers are stopped and joined here.
        run_.Quit.exchange(1);
        for (std::thread& t : threads_) t.join();
        throw;
    }
}

SpeculationWorkers::~SpeculationWorkers() {
    run_.Quit.exchange(1);
    for (std::thread& t : threads_) t.join();
}

int64_t SpeculationWorkers::ThreadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void SpeculationWorkers::Execute(int32_t idx) {
    // Adds the thread's processor time when Execute returns, whatever point it leaves from.
    struct CpuTally {
        SpeculationRun& run;
        const int64_t start = ThreadCpuNs();
        ~CpuTally() { run.WorkerCpuNs.fetch_add(ThreadCpuNs() - start); }
    } tally{run_};
    int32_t spins = 0;
    while (run_.Quit.load(std::memory_order_acquire) == 0) {
        int32_t slot = -1;
        // Worker 3 looks only at slots 6 and 7. As no other worker takes them, checking and later
        // setting Busy need not be one atomic step.
        for (int32_t s = 2 * idx; s <= 2 * idx + 1 && slot < 0; ++s)
            if (run_.Busy[size_t(s)].load(std::memory_order_acquire) == 0) slot = s;
        if (slot >= 0) {
            int32_t k = run_.Claim.load(std::memory_order_acquire);
            if (k < run_.NItems.load(std::memory_order_acquire)) {
                if (!run_.Claim.compare_exchange_strong(k, k + 1, std::memory_order_acq_rel)) continue;
                // Claim has already moved past k, and State stays 0, so the item is still free for
                // another thread.
                if (run_.Hooks && run_.Hooks->MayClaim && !run_.Hooks->MayClaim(k)) continue;
                SpeculationItem& it = run_.Items[size_t(k)];
                // Moving State from 0 to 1 gives one thread the right to evaluate; losing means
                // the item was already taken or cancelled.
                int32_t free = 0;
                if (!it.State.compare_exchange_strong(free, 1, std::memory_order_acq_rel)) continue;
                if (it.Dead.load(std::memory_order_relaxed)) {
                    it.Who = -1;
                } else {
                    // Stays set after the evaluation, even a failed one; this loop does not reuse
                    // the slot until Busy is cleared elsewhere.
                    run_.Busy[size_t(slot)].exchange(1, std::memory_order_acq_rel);
                    try {
                        run_.Paint(*shadows_[size_t(slot)], slot, k);
                    } catch (...) {
                        // An exception leaving the thread function would end the process, so it is
                        // recorded in the item instead.
                        it.Failed = true;
                    }
                }
                // Published last, so a thread that acquires State 2 also sees Who, Kept and
                // Failed.
                it.State.exchange(2, std::memory_order_acq_rel);
                spins = 0;
                continue;
            }
        }
        ++spins;
        // Short waits spin for quick response; longer ones yield the processor and reach the pause
        // point every 1024th idle round.
        if (spins <= kSpin) {
            CpuPause();
        } else {
            if (spins % 1024 == 0) OPPausePoint();
            std::this_thread::yield();
        }
    }
}

} // namespace tq::classic
