#include "gfx/rounding.h"

#include <gtest/gtest.h>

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
