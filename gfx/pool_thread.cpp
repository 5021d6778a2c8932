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
        fn();
        return;
    }
    done.acquire();
    if (error) std::rethrow_exception(error);
}

} // namespace tq
