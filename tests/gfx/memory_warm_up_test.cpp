// The warm-up of fresh memory: it writes the whole block when let run to the end,
// stops early when told, and nothing is left behind either way.
#include "gfx/memory_warm_up.h"

#include <gtest/gtest.h>

namespace {

TEST(MemoryWarmUp, WritesTheWholeBlockWhenLetRun) {
    for (size_t bytes : {size_t(4096), size_t(3) << 20, (size_t(5) << 20) + 12345}) {
        tq::MemoryWarmUp warm(bytes);
        warm.Finish(true);
        EXPECT_EQ(warm.Touched(), bytes) << bytes;
        warm.Finish();  // a second call does nothing
        EXPECT_EQ(warm.Touched(), bytes) << bytes;
    }
}

TEST(MemoryWarmUp, StopsWhenFinishedEarly) {
    const size_t bytes = size_t(64) << 20;
    tq::MemoryWarmUp warm(bytes);
    warm.Finish();
    const size_t touched = warm.Touched();
    EXPECT_LE(touched, bytes);
    // Stopped at a huge-page step (or the end).
    EXPECT_TRUE(touched == bytes || touched % (size_t(2) << 20) == 0) << touched;
}

TEST(MemoryWarmUp, NothingToWarm) {
    tq::MemoryWarmUp none(0);
    none.Finish(true);
    EXPECT_EQ(none.Touched(), 0u);
    { tq::MemoryWarmUp leftRunning(size_t(8) << 20); }  // the destructor stops and frees it
}

} // namespace
