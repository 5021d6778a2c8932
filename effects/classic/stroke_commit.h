#pragma once
// The commit of kept strokes: a stroke's pixels blended into the canvas and its
// impasto relief shaped and added to the relief plane in the order the strokes were
// kept, on up to three relief threads fed through a bounded queue or, without them,
// on the calling thread. Owns the relief threads, their queues, their order and
// their stored failure; destroying it applies the queued jobs and joins the threads.
#include "effects/classic/bounded_queue.h"
#include "effects/classic/relief_job.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tq::classic {

class Painter;

class StrokeCommit {
public:
    explicit StrokeCommit(Painter& painter) : painter_(painter) {}
    ~StrokeCommit();
    StrokeCommit(const StrokeCommit&) = delete;
    StrokeCommit& operator=(const StrokeCommit&) = delete;

    // Starts `count` relief threads (none for 0).
    void Start(int32_t count);
    // Applies the queued jobs, joins the relief threads, frees their queues and
    // forgets a stored failure.
    void Stop();

    // Commits the stroke `s` (the painter or one of its shadows) evaluated last.
    void KeepStroke(Painter& s);
    // Rows row0..row1 of the stroke box of `s` at (x0, y0), blended into its canvas.
    static void CommitRows(Painter& s, int32_t x0, int32_t y0, int32_t row0, int32_t row1);
    void TeamCommit(Painter& s);
    static void ShapeRelief(ReliefJob& job);
    void AddRelief(const ReliefJob& job);
    // Returns when no relief job is pending; then raises the first relief failure.
    void WaitRelief();
    int32_t ReliefThreadsRunning() const { return static_cast<int32_t>(RThreads.size()); }

    // Relief threads: jobs wait in RQueue (depth n + 2), finished ones in RPool
    // (depth n + 3).
    std::vector<std::thread> RThreads;
    std::unique_ptr<BoundedQueue<std::unique_ptr<ReliefJob>>> RQueue, RPool;
    std::atomic<int32_t> RPending{0}, RDone{0};
    int32_t RSeq = 0;
    // Relief scratch lent to jobs that run on the painting thread.
    std::vector<int32_t> RelPA, RelPB, RelFA, RelFB;
    std::vector<double> RelSums;
    // For tests: called on the relief thread (or inline) after a job is shaped and
    // before it waits for its turn; an exception from it fails the job.
    std::function<void(const ReliefJob&)> OnReliefShapedForTesting;

private:
    void ReliefLoop();

    Painter& painter_;
    // Guards the relief order, the idle state and the stored failure.
    std::mutex reliefMutex_;
    std::condition_variable reliefDone_;  // RDone advanced or RPending reached 0
    std::exception_ptr reliefError_;
};

} // namespace tq::classic
