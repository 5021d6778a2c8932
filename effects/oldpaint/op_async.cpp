/*
 * Passes one job at a time between a caller and a worker thread, all flags guarded by one mutex
 * and signalled on one condition variable. Start raises go_ and busy_, Loop lowers go_, runs the
 * job with the mutex released and raises done_, and Wait lowers busy_ and takes the error.
 */
#include "effects/oldpaint/op_async.h"

#include <utility>

namespace tq {

OPAsync::OPAsync() : thread_([this] { Loop(); }) {}

OPAsync::~OPAsync() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (busy_) changed_.wait(lock, [this] { return done_; });
    quit_ = true;
    lock.unlock();
    changed_.notify_all();
    thread_.join();
}

void OPAsync::Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return go_ || quit_; });
        // A job handed over before quit_ was set still runs, because go_ is tested as well.
        if (quit_ && !go_) return;
        go_ = false;
        Job job = job_;
        lock.unlock();
        std::exception_ptr error;
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        error_ = error;
        done_ = true;
        changed_.notify_all();
    }
}

void OPAsync::Start(Job job) {
    Wait();
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        job_ = std::move(job);
        done_ = false;
        go_ = true;
        busy_ = true;
    }
    changed_.notify_all();
}

void OPAsync::Wait() {
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!busy_) return;
        changed_.wait(lock, [this] { return done_; });
        // The state is reset before the rethrow, so a failed job leaves the worker ready for the
        // next Start.
        busy_ = false;
        job_ = nullptr;
        error = std::exchange(error_, nullptr);
    }
    if (error) std::rethrow_exception(error);
}

} // namespace tq
