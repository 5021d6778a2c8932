/*
 * Runs callables on the application object's thread, either waiting for them or posting them to
 * its event loop. Without an application, they run directly on the caller. Synchronize holds a
 * PoolThreadLoan while it waits, so a blocked pool thread does not use up a slot of the global
 * pool.
 */
#include "main_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>

#include <exception>

namespace tq {

bool IsMainThread() {
    auto* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void Synchronize(const std::function<void()>& fn) {
    // Waiting on a blocking queued call to one's own thread would deadlock.
    if (IsMainThread()) { fn(); return; }
    std::exception_ptr error;
    {
        const PoolThreadLoan loan;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&] {
            // The exception is carried back to the waiting caller instead of unwinding through
            // Qt's event loop.
            try { fn(); } catch (...) { error = std::current_exception(); }
        }, Qt::BlockingQueuedConnection);
    }
    if (error) std::rethrow_exception(error);
}

void Queue(std::function<void()> fn) {
    if (IsMainThread()) { fn(); return; }
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

void ForceQueue(std::function<void()> fn) {
    auto* app = QCoreApplication::instance();
    if (!app) { fn(); return; }
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

PoolThreadLoan::PoolThreadLoan() {
    QThreadPool* pool = QThreadPool::globalInstance();
    if (!pool->contains(QThread::currentThread())) return;
    // Without a reservation this raises the pool's limit by one until the thread is
    // taken back.
    pool->releaseThread();
    // Records that a slot was released, so the destructor reserves one only then.
    lent_ = true;
}

PoolThreadLoan::~PoolThreadLoan() {
    if (lent_) QThreadPool::globalInstance()->reserveThread();
}

} // namespace tq
