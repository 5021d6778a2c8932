// A gouache stroke's grain draws: the steps against the generator's own draws, and
// the jump over them against the draws taken one by one.
#include "effects/painting/gouache_grain_draws.h"

#include "gfx/random.h"

#include <gtest/gtest.h>

#include <vector>

namespace tq {
namespace {

// The draws as written out: per pixel Random(3), then Random(jit + 1) after a 0.
std::vector<int8_t> PlainSteps(LcgRandom& rng, int jit, int count) {
    std::vector<int8_t> steps;
    for (int i = 0; i < count; ++i) steps.push_back(static_cast<int8_t>(rng.Next(3) == 0 ? -rng.Next(jit + 1) : jit));
    return steps;
}

const uint32_t kSeeds[] = {0u, 1u, 0x55555555u, 0x55555556u, 0xFFFFFFFFu, 1308u, 0x9E3779B9u, 0x12345678u};
const int kCounts[] = {0, 1, 2, 7, 8, 9, 15, 16, 17, 63, 64, 65, 1000, 3024};

TEST(GouacheGrainDraws, StepsAndFinalStateFollowTheGeneratorsDraws) {
    // Every form, from many states (after runs of second draws, at block ends, at the
    // last pixel); the steps after the last pixel stay as they were.
    std::vector<uint32_t> seeds(std::begin(kSeeds), std::end(kSeeds));
    LcgRandom walk{78u};
    for (int k = 0; k < 200; ++k) seeds.push_back(walk.Step());
    for (const int states : {0, 1, 16})
        for (const uint32_t seed : seeds)
            for (const int jit : {6, 14, 22})
                for (const int count : kCounts) {
                    LcgRandom rng{seed};
                    std::vector<int8_t> expected = PlainSteps(rng, jit, count);
                    expected.resize(count + 20, 99);
                    std::vector<int8_t> steps(count + 20, 99);
                    const uint32_t end = states == 0 ? DrawGouacheGrainSteps(seed, jit, steps.data(), count)
                                                     : DrawGouacheGrainStepsSteps(states, seed, jit, steps.data(), count);
                    ASSERT_EQ(steps, expected) << states << " " << seed << " " << jit << " " << count;
                    ASSERT_EQ(end, rng.seed) << states << " " << seed << " " << jit << " " << count;
                }
}

TEST(GouacheGrainDraws, JumpLandsWhereTheDrawsOneByOneEnd) {
    // Every form, from many states: after runs of second draws, at byte ends, at the last pixel.
    std::vector<uint32_t> seeds(std::begin(kSeeds), std::end(kSeeds));
    LcgRandom walk{77u};
    for (int k = 0; k < 300; ++k) seeds.push_back(walk.Step());
    for (const int states : {1, 8})
        for (const uint32_t seed : seeds)
            for (const int count : kCounts) {
                LcgRandom rng{seed};
                PlainSteps(rng, 14, count);
                EXPECT_EQ(SkipGouacheGrainDrawsSteps(states, seed, count), rng.seed)
                    << states << " " << seed << " " << count;
            }
    for (const int count : {-3, 0}) EXPECT_EQ(SkipGouacheGrainDraws(1308u, count), 1308u);
}

} // namespace
} // namespace tq
