#pragma once
// The classic painters' own generator: a 32-bit xorshift, so that a painting never
// depends on the process-wide generator. A plain value; each thread uses its own.
#include <cstdint>

namespace tq::classic {

struct CPRandom {
    uint32_t S = 1;

    // S := seed * 2654435761 + 1013904223 (wrapping); 1 when that is 0.
    void Init(int32_t seed);
    // The next value in [0, 1), a multiple of 2^-24.
    float Next();
    // a + (b - a) * Next().
    float Range(float a, float b);
    // min(n - 1, Trunc(n * Next())), the product in single precision; n >= 1.
    int32_t Int(int32_t n);
};

} // namespace tq::classic
