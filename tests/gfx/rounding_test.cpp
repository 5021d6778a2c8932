#include "gfx/rounding.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tq;

TEST(Rounding, HalfEvenCases) {
    struct { double in; int64_t out; } cases[] = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {229.5, 230}, {-0.5, 0}, {-1.5, -2}, {127.4, 127}, {0.49999, 0},
    };
    for (auto c : cases) EXPECT_EQ(RoundHalfEven(c.in), c.out) << c.in;
}

TEST(Rounding, PercentTo255IsExact) {
    // The double product 2.55 * 50 lies below 127.5; the scaled value must not.
    EXPECT_EQ(Round255Percent(50), 128);
    EXPECT_EQ(Round255Percent(0), 0);
    EXPECT_EQ(Round255Percent(100), 255);
    EXPECT_EQ(Round255Percent(10), 26);   // 25.5 -> 26 (even)
    EXPECT_EQ(Round255Percent(30), 76);   // 76.5 -> 76 (even)
    EXPECT_EQ(Round255Percent(1), 3);     // 2.55
}

TEST(Rounding, PascalDivModTruncateTowardZero) {
    EXPECT_EQ(Div(-7, 2), -3);
    EXPECT_EQ(Mod(-7, 2), -1);
    EXPECT_EQ(Div(7, -2), -3);
    EXPECT_EQ(Trunc(-2.7), -2);
}

// RoundI takes the processor's conversion: it must agree with the library's rounding
// (halves to even) everywhere channel products fall, halves and their neighbours
// included, for doubles and for floats widened to double.
TEST(Rounding, RoundIHalvesGoToEvenAsTheLibraryRounds) {
    struct { float in; int out; } cases[] = {
        {0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {253.5f, 254}, {254.5f, 254}, {-0.5f, 0}, {-1.5f, -2},
        {127.49999f, 127}, {0.0f, 0}, {254.99998f, 255}, {-2.7f, -3},
    };
    for (auto c : cases) EXPECT_EQ(RoundI(c.in), c.out) << c.in;
    for (int i = -300 * 64; i <= 300 * 64; ++i) {
        const float v = static_cast<float>(i) / 64.0f;
        for (float f : {v, std::nextafter(v, -1000.0f), std::nextafter(v, 1000.0f)})
            ASSERT_EQ(RoundI(f), static_cast<int>(std::nearbyint(static_cast<double>(f)))) << f;
        const double d = i / 64.0;
        for (double e : {d, std::nextafter(d, -1000.0), std::nextafter(d, 1000.0)})
            ASSERT_EQ(RoundI(e), static_cast<int>(std::nearbyint(e))) << e;
    }
}

TEST(Rounding, RoundHalfAwayGivesWhatTheLibraryGives) {
    // Halves go away from zero; just below a half stays.
    struct { double in; int64_t out; } cases[] = {
        {0.5, 1}, {-0.5, -1}, {1.5, 2}, {2.5, 3}, {-2.5, -3}, {0.49999999999999994, 0}, {-0.49999999999999994, 0},
        {0.0, 0}, {-0.0, 0}, {4503599627370495.5, 4503599627370496}, {-4503599627370495.5, -4503599627370496},
        {9007199254740993.0, 9007199254740992}, {65535.999999, 65536}, {-7.2, -7},
    };
    for (auto c : cases) EXPECT_EQ(RoundHalfAway(c.in), c.out) << c.in;
    for (int i = -70000 * 16; i <= 70000 * 16; ++i) {
        const double d = i / 16.0;
        for (double e : {d, std::nextafter(d, -1e9), std::nextafter(d, 1e9), d * 65536.0 + 0.5})
            ASSERT_EQ(RoundHalfAway(e), std::lround(e)) << e;
    }
}
