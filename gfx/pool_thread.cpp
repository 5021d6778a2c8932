#include "gfx/pool_thread.h"

#include "gfx/vector_state.h"

#include <QThread>
#include <QThreadPool>

#include <exception>
#include <semaphore>

namespace tq {

void RunOnPoolThread(const std::function<void()>& fn) {
    QThreadPool* pool = QThreadPool::globalInstance();
    if (pool->contains(QThread::currentThread())) {
        ClearUpperVectorState();
        fn();
        return;
    }
    // Only a thread that is free right now is taken: waiting for one could wait on
    // work that itself waits for this thread.
    std::binary_semaphore done(0);
    std::exception_ptr error;
    const bool started = pool->tryStart([&] {
        ClearUpperVectorState();
        try {
            fn();
        } catch (...) {
            error = std::current_exception();
        }
        done.release();
    });
    if (!started) {
        // No thread free: the caller runs it, with its registers cleared as a pool
        // thread's would be.
        ClearUpperVectorState();
        fn();
        return;
    }
    done.acquire();
    if (error) std::rethrow_exception(error);
}

} // namespace tq
