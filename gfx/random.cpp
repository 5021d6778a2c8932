/*
 * Steps and draws from a linear congruential generator, either the one installed on the calling
 * thread or a shared process state. Draws go through StepCurrent, which picks between the two by
 * the thread-local pointer that ScopedThreadRandom sets and restores. The process state is
 * accessed atomically here, except through the plain reference CurrentRandom hands out.
 */
#include "random.h"

#include <atomic>
#include <chrono>

namespace tq {

namespace {
LcgRandom g_process;
thread_local LcgRandom* t_current = nullptr;

// Seeds the process state during static initialisation, before main() runs.
struct AutoRandomize { AutoRandomize() { Randomize(); } } g_autoRandomize;

std::atomic_ref<uint32_t> ProcessSeed() { return std::atomic_ref<uint32_t>(g_process.seed); }

// The next seed of the calling thread's generator: the installed one plainly, the
// process state with a compare-and-swap so that no concurrent step is lost.
uint32_t StepCurrent() {
    if (t_current) return t_current->Step();
    auto seed = ProcessSeed();
    uint32_t old = seed.load(std::memory_order_relaxed);
    uint32_t next;
    do {
        next = old * 134775813u + 1u;
    } while (!seed.compare_exchange_weak(old, next, std::memory_order_relaxed));
    return next;
}
} // namespace

uint32_t StepProcessRandom() {
    // Hides a generator installed on this thread, so that StepCurrent reaches the process state;
    // the scope puts it back on return.
    ScopedThreadRandom process(nullptr);
    return StepCurrent();
}
LcgRandom& CurrentRandom() { return t_current ? *t_current : g_process; }

int32_t Random(int32_t n) {
    const uint32_t seed = StepCurrent();
    // Checked after the step, so a draw from an empty range still advances the seed.
    if (n <= 0) return 0;
    return static_cast<int32_t>((static_cast<uint64_t>(seed) * static_cast<uint32_t>(n)) >> 32);
}
double RandomReal() { return static_cast<double>(StepCurrent()) / 4294967296.0; }
uint32_t JumpRandomSeed(uint32_t seed, uint64_t steps) {
    uint32_t mul = 1, add = 0;                  // the steps taken so far
    uint32_t stepMul = 134775813u, stepAdd = 1;  // 2^k steps
    for (; steps; steps >>= 1) {
        if (steps & 1) {
            mul *= stepMul;
            add = add * stepMul + stepAdd;
        }
        // Two steps of x * m + a give x * m * m + a * (m + 1), so stepAdd must be updated before
        // stepMul is squared.
        stepAdd = stepAdd * (stepMul + 1);
        stepMul *= stepMul;
    }
    return seed * mul + add;
}

int32_t RandomRange(int32_t a, int32_t b) { return a + Random(b - a); }

uint32_t GetRandSeed() { return t_current ? t_current->seed : ProcessSeed().load(std::memory_order_relaxed); }
void SetRandSeed(uint32_t seed) {
    if (t_current) t_current->seed = seed;
    else ProcessSeed().store(seed, std::memory_order_relaxed);
}

void Randomize() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    ProcessSeed().store(static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()),
                        std::memory_order_relaxed);
}

ScopedThreadRandom::ScopedThreadRandom(LcgRandom* gen) : previous_(t_current) { t_current = gen; }
ScopedThreadRandom::~ScopedThreadRandom() { t_current = previous_; }

} // namespace tq
