#pragma once
// Reading and dirtying the upper halves of the 256-bit vector registers from a test.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#define TM_TEST_UPPER_STATE 1

namespace tq::test {

// Whether the processor reports which register states are in use (XGETBV 1).
inline bool CanReadStateInUse() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__builtin_cpu_supports("avx")) return false;
    if (!__get_cpuid_count(0x0d, 1, &a, &b, &c, &d)) return false;
    return (a & 4u) != 0;
}

inline bool UpperHalvesInUse() {
    unsigned lo = 0, hi = 0;
    asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1));
    return (lo & 4u) != 0;
}

// Leaves a 256-bit register with non-zero upper half, as library code without
// vzeroupper does.
inline void DirtyUpperHalves() { asm volatile("vpcmpeqd %%ymm1, %%ymm1, %%ymm1" ::: "xmm1"); }

} // namespace tq::test
#endif
