#pragma once
// The program's random generator: 32-bit linear congruential, seed * 134775813 + 1
// (mod 2^32); a draw below n is (seed * n) >> 32, a real draw is seed / 2^32.
//
// One process-wide state serves "the random generator"; it is stepped atomically,
// so effect workers taking their seeds from it never race with the main thread's
// draws. A thread may install a generator of its own (an effect run does, so
// overlapping runs never share a sequence); Random() and friends then use it.
#include <cstdint>

namespace tq {

struct LcgRandom {
    uint32_t seed = 0;
    uint32_t Step() { seed = seed * 134775813u + 1u; return seed; }
    // Draw in 0..n-1 (n >= 0; 0 gives 0). The seed always advances.
    int32_t Next(int32_t n) {
        Step();
        return static_cast<int32_t>((static_cast<uint64_t>(seed) * static_cast<uint32_t>(n)) >> 32);
    }
    double NextReal() { Step(); return static_cast<double>(seed) / 4294967296.0; }
};

// The generator state `steps` steps after `seed`, without taking them one by one.
uint32_t JumpRandomSeed(uint32_t seed, uint64_t steps);

// Draws from the current thread's generator (the process one unless a run installed its own).
int32_t Random(int32_t n);
double RandomReal();
// Delphi RandomRange(a, b): a + Random(b - a).
int32_t RandomRange(int32_t a, int32_t b);

uint32_t GetRandSeed();
void SetRandSeed(uint32_t seed);
// Seeds the process generator from the clock (done once at start).
void Randomize();

// Steps the process-wide state atomically and returns its new seed.
uint32_t StepProcessRandom();

// Installs `gen` as the current thread's generator for the scope's lifetime.
class ScopedThreadRandom {
public:
    explicit ScopedThreadRandom(LcgRandom* gen);
    ~ScopedThreadRandom();
    ScopedThreadRandom(const ScopedThreadRandom&) = delete;
    ScopedThreadRandom& operator=(const ScopedThreadRandom&) = delete;
private:
    LcgRandom* previous_;
};

// The generator that Random() uses on this thread, for an effect's own loops. Inside
// an effect run it is the run's generator. On a thread without one it is the process
// state itself, which plain steps do not protect: only for single-threaded callers
// (an effect called directly by a test); anything that may run beside effect runs
// draws through Random().
LcgRandom& CurrentRandom();

} // namespace tq
