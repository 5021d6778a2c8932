#include "effects/classic/par_bands.h"
#include "gfx/vector_state.h"
#include "team_pin.h"
#include "upper_vector_state.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace tq;
using namespace tq::classic;
#ifdef TM_TEST_UPPER_STATE
using namespace tq::test;
#endif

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
