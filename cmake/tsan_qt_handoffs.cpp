// ThreadSanitizer build only: makes the hand-offs through Qt visible to the race
// checker. Qt is not instrumented, so ThreadSanitizer cannot see that a task handed
// to QThreadPool starts after the hand-off, nor that a queued call runs after it was
// posted (and, when blocking, that the caller resumes after it ran); every datum
// handed over that way would be reported as a race.
//
// The linker redirects our calls of QThreadPool::start, tryStart and tryTake and of
// QMetaObject::invokeMethodImpl here (-Wl,--wrap, see sanitizers.cmake). Each task
// or call is wrapped in a proxy that marks the hand-off as a release before Qt gets
// it and as an acquire when it runs (and the reverse when it ends), which is exactly
// the ordering Qt's own locks give. Nothing else changes: the same pool runs the
// tasks with the same limits, and a task not yet started can still be taken back.
#include <QMetaObject>
#include <QMutex>
#include <QRunnable>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);

extern "C" {
void __real__ZN11QThreadPool5startEP9QRunnablei(QThreadPool* pool, QRunnable* runnable, int priority);
bool __real__ZN11QThreadPool7tryTakeEP9QRunnable(QThreadPool* pool, QRunnable* runnable);
bool __real__ZN11QThreadPool8tryStartEP9QRunnable(QThreadPool* pool, QRunnable* runnable);
bool __real__ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv(
    QObject* object, QtPrivate::QSlotObjectBase* slot, Qt::ConnectionType type, void* ret);
}

namespace {

// A runnable handed to the pool, with the ordering marks. It always deletes itself
// after running; the wrapped runnable is deleted only when it asked for that.
class PoolProxy;
std::mutex g_proxiesMutex;
std::unordered_map<QRunnable*, PoolProxy*>& Proxies() {
    static auto* map = new std::unordered_map<QRunnable*, PoolProxy*>;
    return *map;
}

class PoolProxy : public QRunnable {
public:
    explicit PoolProxy(QRunnable* inner) : inner_(inner) { setAutoDelete(true); }
    void run() override {
        __tsan_acquire(this);  // before reading anything the starting thread wrote
        {
            std::lock_guard<std::mutex> lock(g_proxiesMutex);  // tryTake decides under this lock
            auto it = Proxies().find(inner_);
            if (it != Proxies().end() && it->second == this) Proxies().erase(it);
        }
        const bool deleteInner = inner_->autoDelete();
        inner_->run();
        if (deleteInner) delete inner_;
    }

private:
    QRunnable* inner_;
};

void StartProxied(QThreadPool* pool, QRunnable* runnable, int priority) {
    auto* proxy = new PoolProxy(runnable);
    {
        std::lock_guard<std::mutex> lock(g_proxiesMutex);
        Proxies()[runnable] = proxy;
    }
    __tsan_release(proxy);
    __real__ZN11QThreadPool5startEP9QRunnablei(pool, proxy, priority);
}

// As QThreadPool::tryStart: false, with nothing handed over, when no thread is free.
bool TryStartProxied(QThreadPool* pool, QRunnable* runnable) {
    auto* proxy = new PoolProxy(runnable);
    {
        std::lock_guard<std::mutex> lock(g_proxiesMutex);
        Proxies()[runnable] = proxy;
    }
    __tsan_release(proxy);
    if (__real__ZN11QThreadPool8tryStartEP9QRunnable(pool, proxy)) return true;
    {
        std::lock_guard<std::mutex> lock(g_proxiesMutex);
        Proxies().erase(runnable);
    }
    delete proxy;
    return false;
}

// A queued call: the slot object Qt runs, with the ordering marks around the call.
class CallProxy : public QtPrivate::QSlotObjectBase {
public:
    CallProxy(QtPrivate::QSlotObjectBase* inner, std::shared_ptr<int> token)
        : QSlotObjectBase(&Impl), inner_(inner), token_(std::move(token)) {}

private:
    static void Impl(int which, QSlotObjectBase* self, QObject* receiver, void** args, bool* ret) {
        auto* p = static_cast<CallProxy*>(self);
        switch (which) {
        case Destroy:
            // Destroyed by the thread that ran the call, or by the caller's thread once
            // a blocking call ran.
            __tsan_acquire(p);
            __tsan_acquire(p->token_.get());
            p->inner_->destroyIfLastRef();
            delete p;
            break;
        case Call:
            __tsan_acquire(p);  // before reading anything the posting thread wrote
            p->inner_->call(receiver, args);
            __tsan_release(p->token_.get());
            break;
        default:
            break;
        }
        (void)ret;
    }
    QtPrivate::QSlotObjectBase* inner_;
    std::shared_ptr<int> token_;
};

} // namespace

extern "C" {

void __wrap__ZN11QThreadPool5startEP9QRunnablei(QThreadPool* pool, QRunnable* runnable, int priority) {
    if (!runnable) return __real__ZN11QThreadPool5startEP9QRunnablei(pool, runnable, priority);
    StartProxied(pool, runnable, priority);
}

void __wrap__ZN11QThreadPool5startESt8functionIFvvEEi(QThreadPool* pool, std::function<void()>* fn, int priority) {
    // std::function is passed by invisible reference under the Itanium ABI.
    StartProxied(pool, QRunnable::create(std::move(*fn)), priority);
}

bool __wrap__ZN11QThreadPool8tryStartEP9QRunnable(QThreadPool* pool, QRunnable* runnable) {
    if (!runnable) return __real__ZN11QThreadPool8tryStartEP9QRunnable(pool, runnable);
    return TryStartProxied(pool, runnable);
}

bool __wrap__ZN11QThreadPool8tryStartESt8functionIFvvEE(QThreadPool* pool, std::function<void()>* fn) {
    QRunnable* runnable = QRunnable::create(std::move(*fn));
    if (TryStartProxied(pool, runnable)) return true;
    delete runnable;  // refused: the function is not run
    return false;
}

bool __wrap__ZN11QThreadPool7tryTakeEP9QRunnable(QThreadPool* pool, QRunnable* runnable) {
    std::lock_guard<std::mutex> lock(g_proxiesMutex);
    auto it = Proxies().find(runnable);
    if (it == Proxies().end()) return false;  // started (or never handed over)
    PoolProxy* proxy = it->second;
    if (!__real__ZN11QThreadPool7tryTakeEP9QRunnable(pool, proxy)) return false;
    Proxies().erase(it);
    delete proxy;  // taken back: the caller owns the runnable again
    return true;
}

bool __wrap__ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv(
    QObject* object, QtPrivate::QSlotObjectBase* slot, Qt::ConnectionType type, void* ret) {
    auto token = std::make_shared<int>(0);
    auto* proxy = new CallProxy(slot, token);
    __tsan_release(proxy);
    const bool ok = __real__ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv(
        object, proxy, type, ret);
    __tsan_acquire(token.get());  // a blocking or direct call has run by now
    return ok;
}

} // extern "C"
