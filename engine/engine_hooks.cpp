#include "engine/engine_hooks.h"

#include "engine/effect_host.h"

#include <mutex>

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
    std::unique_lock<std::shared_mutex> lock(detail::g_hostMutex);
    detail::g_host = host;
}

bool HasEffectHost() {
    std::shared_lock<std::shared_mutex> lock(detail::g_hostMutex);
    return detail::g_host != nullptr;
}

} // namespace tq
