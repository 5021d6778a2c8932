#include "parallel.h"

#include "gfx/vector_state.h"
#include "gfx/main_thread.h"

#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace tq {

namespace {

std::atomic<int> g_paintScopes{0};
std::mutex g_paintMutex;
std::condition_variable g_paintCv;
int g_paintRoom = 0;  // threads the open scopes added to the global pool

struct LoopState {
    std::atomic<int> next;
    int end;
    const std::function<void(int)>* body;
    std::atomic<bool> failed{false};
    std::mutex m;
    std::exception_ptr error;

    // A helper that would start while the main thread paints steps aside: its place in
    // the pool goes to the paint's parts meanwhile. It stops waiting when the loop has
    // nothing left (the caller took the rest), so a caller that itself paints never
    // waits on it.
    void StepAsideForPaint() {
        const PoolThreadLoan loan;
        std::unique_lock<std::mutex> lock(g_paintMutex);
        while (g_paintScopes.load() > 0 && next.load(std::memory_order_relaxed) < end &&
               !failed.load(std::memory_order_relaxed))
            g_paintCv.wait_for(lock, std::chrono::milliseconds(2));
    }

    void Work(bool helper = false) {
        if (helper && g_paintScopes.load(std::memory_order_relaxed) > 0) StepAsideForPaint();
        ClearUpperVectorState();
        for (;;) {
            if (failed.load(std::memory_order_relaxed)) return;
            int i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= end) return;
            try {
                (*body)(i);
            } catch (...) {
                std::lock_guard<std::mutex> lock(m);
                if (!error) error = std::current_exception();
                failed = true;
                return;
            }
        }
    }
};


std::atomic<int> g_threadLimit{0};
std::atomic<int> g_cpuOverride{0};
std::mutex g_listenersMutex;
std::vector<std::function<void(int)>>& Listeners() {
    static std::vector<std::function<void(int)>> l;
    return l;
}

} // namespace

class PoolHelpers::Task : public QRunnable {
public:
    Task(const std::function<void()>* body, PoolHelpers* owner) : body_(body), owner_(owner) { setAutoDelete(false); }
    // Nothing leaves run(): an exception escaping a pool task ends the process. The
    // first one is kept for Join() to rethrow, and the task always counts as done.
    void run() override {
        ClearUpperVectorState();
        try {
            (*body_)();
        } catch (...) {
            owner_->Keep(std::current_exception());
        }
        std::lock_guard<std::mutex> lock(m_);
        done_ = true;
        cv_.notify_all();
    }
    void WaitDone() {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [this] { return done_; });
    }

private:
    const std::function<void()>* body_;
    PoolHelpers* owner_;
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
};

PoolHelpers::PoolHelpers(int count, std::function<void()> body)
    : PoolHelpers(QThreadPool::globalInstance(), count, std::move(body)) {}

PoolHelpers::PoolHelpers(QThreadPool* pool, int count, std::function<void()> body)
    : pool_(pool), body_(std::move(body)) {
    for (int k = 0; k < count; ++k) {
        tasks_.push_back(std::make_unique<Task>(&body_, this));
        pool_->start(tasks_.back().get());
    }
}

PoolHelpers::~PoolHelpers() { WaitAll(); }

void PoolHelpers::Keep(std::exception_ptr error) {
    std::lock_guard<std::mutex> lock(errorMutex_);
    if (!error_) error_ = std::move(error);
}

void PoolHelpers::WaitAll() {
    for (auto& t : tasks_)
        if (!pool_->tryTake(t.get())) t->WaitDone();  // started (or finished): wait for it
    tasks_.clear();
}

void PoolHelpers::Join() {
    WaitAll();
    std::exception_ptr error;
    {
        std::lock_guard<std::mutex> lock(errorMutex_);
        std::swap(error, error_);
    }
    if (error) std::rethrow_exception(error);
}

namespace {

void ParallelForOn(QThreadPool* pool, int begin, int end, const std::function<void(int)>& body) {
    const int n = end - begin;
    if (n <= 0) return;
    const int helpers = std::min(n - 1, std::max(0, pool->maxThreadCount()));
    if (helpers <= 0) {
        ClearUpperVectorState();
        for (int i = begin; i < end; ++i) body(i);
        return;
    }
    LoopState state;
    state.next = begin;
    state.end = end;
    state.body = &body;
    // Only the global pool's helpers step aside: the main thread's paint needs that pool.
    const bool stepAside = pool == QThreadPool::globalInstance();
    PoolHelpers workers(pool, helpers, [&state, stepAside] { state.Work(stepAside); });
    state.Work();
    workers.Join();
    if (state.error) std::rethrow_exception(state.error);
}

} // namespace

MainThreadPaintScope::MainThreadPaintScope() {
    std::lock_guard<std::mutex> lock(g_paintMutex);
    if (g_paintScopes.fetch_add(1) > 0) return;
    // Releasing threads never reserved raises the pool's limit until they are taken back.
    // The room also covers what already runs beyond the limit (helpers started on a
    // place a waiting task lent) and a few queued tasks ahead of the paint's parts:
    // with one pool thread (two processors) a smaller room went to those and the
    // paint waited for the effect to end.
    QThreadPool* pool = QThreadPool::globalInstance();
    g_paintRoom = std::max(1, pool->maxThreadCount()) + std::max(0, pool->activeThreadCount()) + 2;
    for (int k = 0; k < g_paintRoom; ++k) pool->releaseThread();
}

MainThreadPaintScope::~MainThreadPaintScope() {
    {
        std::lock_guard<std::mutex> lock(g_paintMutex);
        if (g_paintScopes.fetch_sub(1) == 1) {
            QThreadPool* pool = QThreadPool::globalInstance();
            for (int k = 0; k < g_paintRoom; ++k) pool->reserveThread();
            g_paintRoom = 0;
        }
    }
    g_paintCv.notify_all();
}

bool MainThreadPainting() { return g_paintScopes.load() > 0; }

void ParallelFor(int begin, int end, const std::function<void(int)>& body) {
    ParallelForOn(QThreadPool::globalInstance(), begin, end, body);
}

void ParallelForAllCores(int begin, int end, const std::function<void(int)>& body) {
    if (ThreadLimit() > 0) {
        ParallelFor(begin, end, body);
        return;
    }
    // Made once and kept to the end of the process: its threads outlive any window.
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool;
        p->setExpiryTimeout(30000);
        return p;
    }();
    const int threads = std::max(1, CpuCount() - 1);
    if (pool->maxThreadCount() != threads) pool->setMaxThreadCount(threads);
    ParallelForOn(pool, begin, end, body);
}

void ParallelForBands(int begin, int end, int grain, const std::function<void(int, int)>& body) {
    if (end <= begin) return;
    grain = std::max(1, grain);
    const int bands = (end - begin + grain - 1) / grain;
    ParallelFor(0, bands, [&](int b) {
        const int lo = begin + b * grain;
        body(lo, std::min(end, lo + grain));
    });
}

int CpuCount() {
    int o = g_cpuOverride.load();
    return o > 0 ? o : std::max(1, QThread::idealThreadCount());
}

void SetCpuCountForTesting(int cpus) { g_cpuOverride = cpus; }

int ThreadLimit() { return g_threadLimit.load(); }

int EffectThreadCount() {
    const int limit = g_threadLimit.load();
    int a = CpuCount();
    if (limit > 0 && a > limit) a = limit;
    int n;
    if (limit > 0) {
        n = a;
    } else {
        n = a >= 4 ? a - 2 : a - 1;
        n = std::min(n, 16);
    }
    return std::max(n, 1);
}

void SetThreadLimit(int limit) {
    g_threadLimit = std::max(limit, 0);
    const int n = EffectThreadCount();
    QThreadPool::globalInstance()->setMaxThreadCount(std::clamp(n, 1, 12));
    std::vector<std::function<void(int)>> copy;
    {
        std::lock_guard<std::mutex> lock(g_listenersMutex);
        copy = Listeners();
    }
    for (auto& l : copy) l(n);
}

void AddThreadLimitListener(std::function<void(int)> listener) {
    std::lock_guard<std::mutex> lock(g_listenersMutex);
    Listeners().push_back(std::move(listener));
}

// A waiter counts itself among the sleepers before its last look at the count, and
// Notify() looks for sleepers after changing the count (both sequentially
// consistent): either Notify() sees the sleeper and wakes it under the mutex, or the
// sleeper sees the new count and does not sleep.
void WakeSignal::Notify() {
    count_.fetch_add(1, std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_seq_cst) == 0) return;
    { const std::lock_guard<std::mutex> lock(mutex_); }
    cv_.notify_all();
}

bool WakeSignal::Wait(uint64_t seen, std::chrono::nanoseconds spin) {
    auto changed = [&] { return stopped_.load(std::memory_order_acquire) || count_.load(std::memory_order_acquire) != seen; };
    if (spin.count() > 0) SpinUntil(spin, changed);
    if (!changed()) {
        sleepers_.fetch_add(1, std::memory_order_seq_cst);
        {
            std::unique_lock<std::mutex> lock(mutex_);
            cv_.wait(lock, [&] {
                return stopped_.load(std::memory_order_seq_cst) || count_.load(std::memory_order_seq_cst) != seen;
            });
        }
        sleepers_.fetch_sub(1, std::memory_order_relaxed);
    }
    return !stopped_.load(std::memory_order_acquire);
}

void WakeSignal::Stop() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopped_.store(true, std::memory_order_seq_cst);
    }
    cv_.notify_all();
}

} // namespace tq
