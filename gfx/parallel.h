#pragma once
// Parallel loops on the process thread pool, and the effect thread-count rule.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <memory>
#include <vector>

class QThreadPool;

namespace tq {

// Runs body(i) for i in [begin, end) on QThreadPool::globalInstance() threads with
// the caller taking part, so it never waits on a busy pool (it works when called
// from a pool thread or with a pool of one). Indices are claimed one at a time. The
// first exception any call throws is rethrown on the caller after the running calls
// end; no new index starts once one has thrown.
void ParallelFor(int begin, int end, const std::function<void(int)>& body);

// Helper tasks on QThreadPool::globalInstance(), each running `body` once. Join()
// takes back the tasks that never started, so it never waits on a busy pool, waits
// for the ones that did, then rethrows the first exception a task threw (a task
// never lets one escape into the pool, which would end the process). The destructor
// waits the same way and drops any exception.
class PoolHelpers {
public:
    PoolHelpers(int count, std::function<void()> body);
    // The same on `pool`.
    PoolHelpers(QThreadPool* pool, int count, std::function<void()> body);
    ~PoolHelpers();
    PoolHelpers(const PoolHelpers&) = delete;
    PoolHelpers& operator=(const PoolHelpers&) = delete;
    void Join();

private:
    class Task;
    void Keep(std::exception_ptr error);
    void WaitAll();
    QThreadPool* pool_;
    std::function<void()> body_;
    std::vector<std::unique_ptr<Task>> tasks_;
    std::mutex errorMutex_;
    std::exception_ptr error_;
};

// While the main thread paints a large area, Qt's raster engine splits the fill or the
// scaled picture across QThreadPool::globalInstance() and waits for the parts, which it
// queues ahead of ours. The loops' helper tasks each hold a pool thread for a whole
// loop, so without room of its own that paint would wait for a loop to end. Within
// this scope (taken on the main thread around a repaint) the pool may run as many more
// threads as its limit, for the paint's parts; a loop helper that would start meanwhile
// lends its place (PoolThreadLoan) and waits until the scope ends or its loop has
// nothing left, so the room stays the paint's. Running helpers carry on. Scopes nest.
class MainThreadPaintScope {
public:
    MainThreadPaintScope();
    ~MainThreadPaintScope();
    MainThreadPaintScope(const MainThreadPaintScope&) = delete;
    MainThreadPaintScope& operator=(const MainThreadPaintScope&) = delete;
};
// True while a MainThreadPaintScope is open.
bool MainThreadPainting();

// The same over row bands: body(lo, hi) for consecutive bands of at most `grain` indices.
void ParallelForBands(int begin, int end, int grain, const std::function<void(int, int)>& body);

// ParallelFor for work the user waits on outside an effect (writing a picture file):
// on a pool of its own that keeps every processor busy, the caller and CpuCount() - 1
// threads; with a user thread limit set, ParallelFor itself.
void ParallelForAllCores(int begin, int end, const std::function<void(int)>& body);

// Number of threads an effect may keep busy: from the CPU count and the user's limit
// (the "cores" setting). Without a limit: CPUs - 2 from 4 CPUs up, else CPUs - 1, at
// most 16; with a limit: min(limit, CPUs). Never below 1.
int EffectThreadCount();

// Stores the user's thread limit (negative = 0 = automatic), sets the global pool's
// maximum to EffectThreadCount() clamped to 1..12 and tells the listeners.
void SetThreadLimit(int limit);
int ThreadLimit();

// Called with EffectThreadCount() after every SetThreadLimit (other pools, the
// inpainting runtime). Listeners must not call SetThreadLimit.
void AddThreadLimitListener(std::function<void(int effectThreads)> listener);

// The CPU count the rules use; tests may pin it (0 restores the machine's).
int CpuCount();
void SetCpuCountForTesting(int cpus);

// The processor's hint that this thread is spinning on a value another one writes.
inline void CpuPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Spins until done() or about `spin` has passed (the clock is read every 16 looks);
// true when done().
template <typename Done>
bool SpinUntil(std::chrono::nanoseconds spin, Done&& done) {
    const auto until = std::chrono::steady_clock::now() + spin;
    for (int k = 1; !done(); ++k) {
        CpuPause();
        if (k % 16 == 0 && std::chrono::steady_clock::now() >= until) return done();
    }
    return true;
}

// A count of events that threads wait on, for work handed out often and in small
// pieces. A waiter spins for a while before it sleeps, and Notify() makes a system
// call only when some waiter is asleep, so a thread that hands out work at a high
// rate to busy or spinning waiters never enters the kernel.
class WakeSignal {
public:
    // The events so far: read it before looking for work, then wait on it.
    uint64_t Count() const { return count_.load(std::memory_order_acquire); }
    // Counts an event and wakes the waiters.
    void Notify();
    // Waits until the count differs from `seen`, spinning for about `spin` before
    // sleeping. False once Stop() has been called.
    bool Wait(uint64_t seen, std::chrono::nanoseconds spin);
    // Ends every wait, now and later.
    void Stop();
    bool Stopped() const { return stopped_.load(std::memory_order_acquire); }

private:
    std::atomic<uint64_t> count_{0};
    std::atomic<int> sleepers_{0};
    std::atomic<bool> stopped_{false};
    std::mutex mutex_;
    std::condition_variable cv_;
};

} // namespace tq
