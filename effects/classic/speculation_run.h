#pragma once
// The shared state of one speculative layer: the issued items, the tile record of
// the commits, the counters and the shadow slots in use.
#include "effects/classic/speculation_item.h"
#include "effects/classic/speculation_hooks.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace tq::classic {

class Painter;

class SpeculationRun {
public:
    SpeculationRun(int32_t items, int32_t w, int32_t h, int32_t slotCount, const SpeculationHooks* hooks);
    SpeculationRun(const SpeculationRun&) = delete;
    SpeculationRun& operator=(const SpeculationRun&) = delete;

    // Evaluates item i on painter s; who: the shadow slot, or -1 for the main painter.
    void Paint(Painter& s, int32_t who, int32_t i);

    const int32_t Capacity;
    std::unique_ptr<SpeculationItem[]> Items;
    const int32_t TilesW;
    std::vector<int32_t> LastW;  // per tile: number of the last commit that wrote it, -1 none
    std::atomic<int32_t> NItems{0}, NLaid{0}, Claim{0}, Quit{0};
    // Processor time of the workers that have ended, in nanoseconds (their idle
    // spinning included).
    std::atomic<int64_t> WorkerCpuNs{0};
    std::unique_ptr<std::atomic<int32_t>[]> Busy;  // per shadow slot
    const SpeculationHooks* Hooks;
};

} // namespace tq::classic
