#include "random.h"

#include <chrono>
#include <mutex>

namespace tq {

namespace {
LcgRandom g_process;
thread_local LcgRandom* t_current = nullptr;

struct AutoRandomize { AutoRandomize() { Randomize(); } } g_autoRandomize;
} // namespace

LcgRandom& ProcessRandom() { return g_process; }
LcgRandom& CurrentRandom() { return t_current ? *t_current : g_process; }

int32_t Random(int32_t n) {
    if (n <= 0) { CurrentRandom().Step(); return 0; }
    return CurrentRandom().Next(n);
}
double RandomReal() { return CurrentRandom().NextReal(); }
int32_t RandomRange(int32_t a, int32_t b) { return a + Random(b - a); }

uint32_t GetRandSeed() { return CurrentRandom().seed; }
void SetRandSeed(uint32_t seed) { CurrentRandom().seed = seed; }

void Randomize() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    g_process.seed = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

ScopedThreadRandom::ScopedThreadRandom(LcgRandom* gen) : previous_(t_current) { t_current = gen; }
ScopedThreadRandom::~ScopedThreadRandom() { t_current = previous_; }

} // namespace tq
