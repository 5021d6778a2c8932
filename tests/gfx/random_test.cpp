#include "gfx/random.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tq;

TEST(Random, FirstDrawsFollowTheLinearCongruentialRule) {
    LcgRandom g;
    g.seed = 0;
    // seed 0 -> 1 -> 134775814 -> ...
    EXPECT_EQ(g.Next(100), 0);  // seed 1: (1 * 100) >> 32 = 0
    EXPECT_EQ(g.seed, 1u);
    EXPECT_EQ(g.Next(100), static_cast<int32_t>((134775814ull * 100) >> 32));
    EXPECT_EQ(g.seed, 134775814u);
    const uint32_t next = 134775814u * 134775813u + 1u;
    EXPECT_EQ(g.Next(1000), static_cast<int32_t>((uint64_t(next) * 1000) >> 32));

    LcgRandom r;
    r.seed = 12345;
    const double v = r.NextReal();
    EXPECT_DOUBLE_EQ(v, (12345u * 134775813u + 1u) / 4294967296.0);
}

TEST(Random, DrawBelowZeroIsZeroAndAdvances) {
    ScopedThreadRandom scope(nullptr);
    SetRandSeed(7);
    EXPECT_EQ(Random(0), 0);
    EXPECT_EQ(GetRandSeed(), 7u * 134775813u + 1u);
}

TEST(Random, ThreadGeneratorIsolatesRuns) {
    SetRandSeed(99);
    LcgRandom own;
    own.seed = 5;
    {
        ScopedThreadRandom scope(&own);
        Random(10);
        Random(10);
        EXPECT_EQ(GetRandSeed(), own.seed);
    }
    EXPECT_EQ(GetRandSeed(), 99u);  // the process state was not touched

    // Another thread with its own generator does not disturb this one.
    std::thread t([] {
        LcgRandom g;
        ScopedThreadRandom s(&g);
        for (int i = 0; i < 1000; ++i) Random(5);
    });
    t.join();
    EXPECT_EQ(GetRandSeed(), 99u);
}
