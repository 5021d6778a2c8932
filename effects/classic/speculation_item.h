#pragma once
// One item of a speculative layer's issued sequence: a seed marker or a stroke.
#include "effects/classic/cp_random.h"
#include "effects/classic/stroke_call.h"

#include <atomic>
#include <cstdint>

namespace tq::classic {

struct SpeculationItem {
    bool IsSeed = false;
    bool Need = false;               // marker: the seed needed paint when issued
    std::atomic<bool> Dead{false};   // cancelled by a rewind
    int32_t SX = 0, SY = 0, SK = 0;  // marker: seed pixel and index
    CPRandom SRnd;                   // marker: the layer generator before the seed
    StrokeCall Call;                 // stroke
    int32_t MX0 = 0, MY0 = 0, MX1 = 0, MY1 = 0;  // stroke: influence box, inclusive
    std::atomic<int32_t> State{0};  // 0 free, 1 being evaluated, 2 evaluated, 3 cancelled unevaluated
    int32_t Who = 0;                // shadow slot that evaluated it, or -1
    int32_t C0 = 0;                 // commit count when the evaluation began / the marker was issued
    bool Kept = false;
    bool Failed = false;  // the worker's evaluation raised an exception
};

} // namespace tq::classic
