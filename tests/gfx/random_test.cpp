#include "gfx/random.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tq;

// Reference values worked out apart from the code: seed' = seed * 134775813 + 1
// (mod 2^32), a draw below n = (seed' * n) >> 32.
TEST(Random, FirstDrawsFollowTheLinearCongruentialRule) {
    LcgRandom g;
    g.seed = 0;
    const uint32_t seeds[] = {1u, 134775814u, 3698175007u, 870078620u, 1172187917u};
    const int32_t below100[] = {0, 3, 86, 20, 27};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(g.Next(100), below100[i]) << i;
        EXPECT_EQ(g.seed, seeds[i]) << i;
    }

    LcgRandom r;
    r.seed = 12345;
    EXPECT_DOUBLE_EQ(r.NextReal(), 1655067934 / 4294967296.0);
    EXPECT_EQ(r.seed, 1655067934u);
}

// A jump lands where stepping one by one does: the hand-worked seeds above, and a
// plain loop for longer jumps (odd, even and across powers of two).
TEST(Random, JumpLandsWhereTheStepsOneByOneLand) {
    const uint32_t fromZero[] = {0u, 1u, 134775814u, 3698175007u, 870078620u, 1172187917u};
    for (uint64_t n = 0; n < 6; ++n) EXPECT_EQ(JumpRandomSeed(0, n), fromZero[n]) << n;
    for (uint32_t start : {12345u, 0xFFFFFFFFu}) {
        LcgRandom g{start};
        uint64_t stepped = 0;
        for (uint64_t n : {1ull, 7ull, 64ull, 65ull, 1000ull, 65537ull, 1000003ull}) {
            while (stepped < n) {
                g.Step();
                ++stepped;
            }
            EXPECT_EQ(JumpRandomSeed(start, n), g.seed) << start << " " << n;
        }
    }
}

// The process generator is stepped by effect workers while the main thread draws:
// no step may be lost, so after 2000000 steps in all the seed is the 2000000th.
TEST(Random, ProcessStepsFromSeveralThreadsAreNeverLost) {
    ScopedThreadRandom process(nullptr);
    SetRandSeed(0);
    std::atomic<int> ready{0};
    auto startTogether = [&] {
        ready.fetch_add(1);
        while (ready.load() < 2) {
        }
    };
    std::thread worker([&] {
        startTogether();
        for (int i = 0; i < 1000000; ++i) StepProcessRandom();
    });
    startTogether();
    for (int i = 0; i < 1000000; ++i) Random(10);
    worker.join();
    EXPECT_EQ(GetRandSeed(), 437537664u);
}

TEST(Random, DrawBelowZeroIsZeroAndAdvances) {
    ScopedThreadRandom scope(nullptr);
    SetRandSeed(7);
    EXPECT_EQ(Random(0), 0);
    EXPECT_EQ(GetRandSeed(), 943430692u);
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
