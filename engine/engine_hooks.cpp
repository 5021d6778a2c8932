#include "engine/engine_hooks.h"

#include "engine/effect_host.h"

#include <mutex>

#include <QCoreApplication>

#include "gfx/main_thread.h"

namespace tq {

EngineHooks& Hooks() {
    static EngineHooks hooks;
    return hooks;
}

namespace detail {
namespace {
std::shared_mutex g_hostMutex;
IEffectHost* g_host = nullptr;
} // namespace
std::shared_mutex& HostMutex() { return g_hostMutex; }
IEffectHost* HostUnlocked() { return g_host; }
} // namespace detail

void SetEffectHost(IEffectHost* host) {
    // A worker may hold the reader lock while it waits for a hand-over to the main
    // thread; when we are that thread, keep serving hand-overs until the lock is ours.
    std::unique_lock<std::shared_mutex> lock(detail::g_hostMutex, std::defer_lock);
    if (IsMainThread() && QCoreApplication::instance()) {
        while (!lock.try_lock()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } else {
        lock.lock();
    }
    detail::g_host = host;
}

bool HasEffectHost() {
    std::shared_lock<std::shared_mutex> lock(detail::g_hostMutex);
    return detail::g_host != nullptr;
}

} // namespace tq
