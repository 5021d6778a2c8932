#pragma once
// A fixed team of worker threads that runs an index procedure together with its
// caller. Made for one painter run: back-to-back runs of short procedures (row bands
// of a few milliseconds) start without wake-up latency, because idle workers spin on
// the generation counter before they go to sleep.
#include "gfx/parallel.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

namespace tq {

class OPTeam {
public:
    using IndexProc = std::function<void(int32_t)>;

    // Starts EffectThreadCount() - 1 - reserve workers, held to 0..15; `reserve` is
    // the number of threads the caller keeps busy elsewhere.
    explicit OPTeam(int32_t reserve = 0);
    // Stops and joins every worker.
    ~OPTeam();
    OPTeam(const OPTeam&) = delete;
    OPTeam& operator=(const OPTeam&) = delete;

    // Calls proc(i) once for every i in 0..count-1 on the workers and the caller, and
    // returns when all are done. Every index passes the pause hook first. When indices
    // throw, every other index still runs, then the first exception is rethrown here.
    // With a count of 1 or no workers it is a plain loop in index order on the caller
    // (no pause point; an exception ends it at once); 0 or less runs nothing. One
    // thread at a time; never from inside a proc of the same team.
    void Run(int32_t count, const IndexProc& proc);

    // The threads that work in a Run: the workers and the caller.
    int32_t Size() const { return static_cast<int32_t>(threads_.size()) + 1; }

    // Spin rounds of an idle worker before it sleeps; may be changed while the
    // workers run (they read it before each wait).
    std::atomic<int32_t> Spin{4000};

private:
    void WorkerLoop();
    void Work();

    std::vector<std::thread> threads_;
    WakeSignal wake_;        // a new generation (or the end)
    WakeSignal finished_;    // a worker finished its generation
    std::atomic<int32_t> gen_{0};
    std::atomic<int32_t> next_{0};
    std::atomic<int32_t> done_{0};
    std::atomic<bool> quit_{false};
    int32_t count_ = 0;
    const IndexProc* proc_ = nullptr;
    std::atomic<bool> failed_{false};
    std::exception_ptr error_;
};

} // namespace tq
