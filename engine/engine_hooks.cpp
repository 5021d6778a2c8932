#include "engine/engine_hooks.h"

#include "engine/effect_context.h"

#include "engine/effect_host.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace tq {

EngineHooks& Hooks() {
    static EngineHooks hooks;
    return hooks;
}

namespace detail {
namespace {
// Uses are counted per installation: `g_currentUses` of the host installed now,
// `g_olderUses` of hosts installed before (still running calls on a replaced host).
std::mutex g_hostMutex;
std::condition_variable g_hostReleased;
std::atomic<IEffectHost*> g_host{nullptr};
uint64_t g_installation = 0;
int g_currentUses = 0;
int g_olderUses = 0;
thread_local int t_uses = 0;  // uses the calling thread holds, of any installation
} // namespace

IEffectHost* HostUnlocked() { return g_host.load(); }

HostUse::HostUse() : host_(nullptr), installation_(0) {
    std::lock_guard<std::mutex> lock(g_hostMutex);
    host_ = g_host.load();
    if (!host_) return;
    installation_ = g_installation;
    ++g_currentUses;
    ++t_uses;
}

HostUse::~HostUse() {
    if (!host_) return;
    std::lock_guard<std::mutex> lock(g_hostMutex);
    if (installation_ == g_installation) --g_currentUses;
    else --g_olderUses;
    --t_uses;
    g_hostReleased.notify_all();
}

} // namespace detail

void SetEffectHost(IEffectHost* host) {
    using namespace detail;
    // Without a host nothing can lift a pause any more, and a worker held at the pause
    // gate inside its cancel question would keep its use of the old host for ever.
    if (!host && EffectsPaused()) SetEffectPaused(false);
    std::unique_lock<std::mutex> lock(g_hostMutex);
    g_host = host;
    ++g_installation;
    g_olderUses += g_currentUses;
    g_currentUses = 0;
    // New calls see the new host from here on. Wait for the calls other threads still
    // run on the old one; the caller's own (it may clear from inside a host call) are
    // further up its stack and cannot end while it waits here. No call holds a use
    // while it waits for this thread, so the wait ends.
    g_hostReleased.wait(lock, [] { return g_olderUses == t_uses; });
}

bool HasEffectHost() { return detail::g_host.load() != nullptr; }

} // namespace tq
