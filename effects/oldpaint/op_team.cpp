/*
 * Shares the indexes of a loop between the caller and a fixed set of threads. Run publishes the
 * job, bumps gen_ to release the workers and joins in; everyone claims indexes from next_ until
 * they run out, then each worker reports through done_. There is a single set of job fields, so
 * one Run must end before another starts.
 */
#include "effects/oldpaint/op_team.h"

#include "effects/oldpaint/painter_hooks.h"
#include "gfx/vector_state.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace tq {

namespace {
// About what Spin rounds of a processor pause take.
std::chrono::nanoseconds SpinTime(int32_t rounds) { return std::chrono::nanoseconds(std::max(rounds, 0) * 25); }
} // namespace

OPTeam::OPTeam(int32_t reserve) {
    // With 8 threads allowed and a reserve of 1 there are 6 workers, the caller being the seventh.
    const int32_t n = std::clamp(EffectThreadCount() - 1 - reserve, 0, 15);
    threads_.reserve(n);
    try {
        for (int32_t i = 0; i < n; ++i) threads_.emplace_back([this] { WorkerLoop(); });
    } catch (...) {
        // The destructor does not run when a constructor throws, and destroying a joinable
        // std::thread ends the program, so threads already started are stopped here.
        quit_.store(true);
        gen_.fetch_add(1);
        wake_.Stop();
        for (std::thread& t : threads_) t.join();
        throw;
    }
}

OPTeam::~OPTeam() {
    // Set before gen_ moves, because workers look at quit_ only after seeing a new generation.
    quit_.store(true, std::memory_order_release);
    gen_.fetch_add(1, std::memory_order_acq_rel);
    wake_.Stop();
    for (std::thread& t : threads_) t.join();
}

void OPTeam::WorkerLoop() {
    int32_t seen = 0;
    for (;;) {
        // Read before gen_ is checked, so a notification arriving in between is not slept through.
        const uint64_t wakes = wake_.Count();
        const int32_t g = gen_.load(std::memory_order_acquire);
        if (g == seen) {
            wake_.Wait(wakes, SpinTime(Spin.load(std::memory_order_relaxed)));
            continue;
        }
        seen = g;
        if (quit_.load(std::memory_order_acquire)) return;
        Work();
        done_.fetch_add(1, std::memory_order_acq_rel);
        finished_.Notify();
    }
}

void OPTeam::Work() {
    ClearUpperVectorState();
    for (;;) {
        const int32_t i = next_.fetch_add(1, std::memory_order_acq_rel);
        if (i >= count_) return;
        try {
            OPPausePoint();
            (*proc_)(i);
        } catch (...) {
            // The first exception wins and is rethrown by Run; the remaining indexes are still
            // processed.
            bool expected = false;
            if (failed_.compare_exchange_strong(expected, true, std::memory_order_acq_rel))
                error_ = std::current_exception();
            // Later exceptions are dropped; the claiming goes on.
        }
    }
}

void OPTeam::Run(int32_t count, const IndexProc& proc) {
    if (count <= 1 || threads_.empty()) {
        // Here an exception leaves at once and skips the remaining indexes.
        for (int32_t i = 0; i < count; ++i) proc(i);
        return;
    }
    proc_ = &proc;
    count_ = count;
    // Relaxed stores suffice, as the release on gen_ below publishes them.
    next_.store(0, std::memory_order_relaxed);
    done_.store(0, std::memory_order_relaxed);
    failed_.store(false, std::memory_order_relaxed);
    error_ = nullptr;
    gen_.fetch_add(1, std::memory_order_acq_rel);
    wake_.Notify();
    Work();
    const int32_t workers = static_cast<int32_t>(threads_.size());
    for (;;) {
        const uint64_t seen = finished_.Count();
        // Waits even for workers that claimed nothing: a late one could otherwise read the fields
        // of the next job or a proc that is gone.
        if (done_.load(std::memory_order_acquire) >= workers) break;
        finished_.Wait(seen, SpinTime(2000));
    }
    proc_ = nullptr;
    std::exception_ptr error = std::exchange(error_, nullptr);
    if (error) std::rethrow_exception(error);
}

} // namespace tq
