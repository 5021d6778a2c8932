#pragma once
// Hand-over of work to the main (GUI) thread.
#include <functional>

namespace tq {

// True on the application's main thread, or when no application object exists.
bool IsMainThread();

// Runs fn on the main thread and waits for it. Runs it directly when already on the
// main thread or when no application object exists. An exception thrown by fn is
// rethrown to the caller.
void Synchronize(const std::function<void()>& fn);

// Queues fn to the main thread and returns at once; on the main thread (or without
// an application object) fn runs at once. Calls from one thread keep their order.
void Queue(std::function<void()> fn);

// Always defers fn to a later pass of the main event loop (runs it at once only
// when no application object exists).
void ForceQueue(std::function<void()> fn);

// While a thread of the global pool sleeps waiting for the main thread, it lends its
// place in the pool: the main thread may need the pool to finish what it is doing
// first (Qt splits large anti-aliased fills across the global pool and waits for
// them), and on a small machine the sleeper may hold the pool's only thread. Elsewhere
// it does nothing. Waits that the main thread ends must hold one.
class PoolThreadLoan {
public:
    PoolThreadLoan();
    ~PoolThreadLoan();
    PoolThreadLoan(const PoolThreadLoan&) = delete;
    PoolThreadLoan& operator=(const PoolThreadLoan&) = delete;

private:
    bool lent_ = false;
};

} // namespace tq
