/*
 * Holds one process-wide hooks pointer in an atomic, so threads may read it while another replaces
 * it.
 */
#include "effects/classic/speculation_hooks.h"

#include <atomic>

namespace tq::classic {

namespace {
std::atomic<const SpeculationHooks*> gHooks{nullptr};
} // namespace

void SetSpeculationHooks(const SpeculationHooks* hooks) { gHooks.store(hooks); }

const SpeculationHooks* InstalledSpeculationHooks() { return gHooks.load(); }

} // namespace tq::classic
