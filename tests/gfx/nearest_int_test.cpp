#include "gfx/nearest_int.h"
#include "gfx/rounding.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tq;

TEST(NearestInt, HalvesGoToEven) {
    struct { float in; int out; } cases[] = {
        {0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {253.5f, 254}, {254.5f, 254}, {-0.5f, 0}, {-1.5f, -2},
        {127.49999f, 127}, {0.0f, 0}, {254.99998f, 255}, {-2.7f, -3},
    };
    for (auto c : cases) EXPECT_EQ(NearestInt(c.in), c.out) << c.in;
}

TEST(NearestInt, AgreesWithRoundIOverTheProductsOfChannelMultiplies) {
    // Every float from 0 to 300 in steps of 1/64 (halves and near-halves included),
    // and the neighbours of each.
    for (int i = 0; i <= 300 * 64; ++i) {
        const float v = static_cast<float>(i) / 64.0f;
        for (float f : {v, std::nextafter(v, 0.0f), std::nextafter(v, 1000.0f)})
            ASSERT_EQ(NearestInt(f), RoundI(f)) << f;
    }
}
