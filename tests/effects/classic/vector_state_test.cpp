#include "effects/classic/par_bands.h"
#include "effects/classic/vector_state.h"
#include "team_pin.h"

#include <gtest/gtest.h>

#include <atomic>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#define TM_TEST_UPPER_STATE 1
#endif

using namespace tq;
using namespace tq::classic;

namespace {

#ifdef TM_TEST_UPPER_STATE
// Whether the processor reports which register states are in use (XGETBV 1).
bool CanReadStateInUse() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__builtin_cpu_supports("avx")) return false;
    if (!__get_cpuid_count(0x0d, 1, &a, &b, &c, &d)) return false;
    return (a & 4u) != 0;
}

bool UpperHalvesInUse() {
    unsigned lo = 0, hi = 0;
    asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1));
    return (lo & 4u) != 0;
}

// Leaves a 256-bit register with non-zero upper half, as library code without
// vzeroupper does.
void DirtyUpperHalves() { asm volatile("vpcmpeqd %%ymm1, %%ymm1, %%ymm1" ::: "xmm1"); }
#endif

} // namespace

// Every band starts with the upper halves of the vector registers unused, whether
// it runs on the caller or on a worker started from a thread that left them in use.
TEST(VectorState, BandsStartWithTheUpperHalvesCleared) {
#ifdef TM_TEST_UPPER_STATE
    if (!CanReadStateInUse()) GTEST_SKIP() << "the processor does not report its register state";
    DirtyUpperHalves();
    if (!UpperHalvesInUse()) GTEST_SKIP() << "the processor does not keep the upper halves marked";
    std::atomic<int> dirty{0}, bands{0};
    const auto check = [&](int32_t, int32_t) {
        ++bands;
        if (UpperHalvesInUse()) ++dirty;
        DirtyUpperHalves();  // the next band on this thread starts dirty again
    };
    ParBands(nullptr, 10, check);
    EXPECT_EQ(bands.load(), 1);
    EXPECT_EQ(dirty.load(), 0);

    ThreadLimitPin pin(4);
    DirtyUpperHalves();
    OPTeam team;  // workers inherit the dirty state of this thread
    bands = 0, dirty = 0;
    ParBands(&team, 40, check);
    EXPECT_EQ(bands.load(), 12);
    EXPECT_EQ(dirty.load(), 0);

    DirtyUpperHalves();
    ClearUpperVectorState();
    EXPECT_FALSE(UpperHalvesInUse());
#else
    GTEST_SKIP() << "no such registers on this processor";
#endif
}
