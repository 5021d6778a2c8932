#include "main_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <exception>

namespace tq {

bool IsMainThread() {
    auto* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void Synchronize(const std::function<void()>& fn) {
    if (IsMainThread()) { fn(); return; }
    std::exception_ptr error;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] {
        try { fn(); } catch (...) { error = std::current_exception(); }
    }, Qt::BlockingQueuedConnection);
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

} // namespace tq
