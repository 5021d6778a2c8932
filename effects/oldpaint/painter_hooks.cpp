#include "effects/oldpaint/painter_hooks.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace tq {

namespace {
// The seed hook is read by painter threads while a test or the start-up may replace
// it: a published copy, swapped whole under the lock.
std::mutex g_seedMutex;
std::shared_ptr<const OPSeedHookFunction> g_seedHook;

std::shared_ptr<const OPSeedHookFunction> SeedHook() {
    const std::lock_guard<std::mutex> lock(g_seedMutex);
    return g_seedHook;
}
std::atomic<OPPauseHookFunction> g_pauseHook{nullptr};
} // namespace

void SetOPSeedHook(OPSeedHookFunction hook) {
    auto published = hook ? std::make_shared<const OPSeedHookFunction>(std::move(hook)) : nullptr;
    const std::lock_guard<std::mutex> lock(g_seedMutex);
    g_seedHook = std::move(published);
}

void SetOPPauseHook(OPPauseHookFunction hook) { g_pauseHook.store(hook); }

OPPauseHookFunction OPPauseHook() { return g_pauseHook.load(std::memory_order_acquire); }

bool HasOPSeedHook() { return SeedHook() != nullptr; }

int OPSeed(int defaultSeed) {
    const std::shared_ptr<const OPSeedHookFunction> hook = SeedHook();
    return hook ? (*hook)(defaultSeed) : defaultSeed;
}

} // namespace tq
