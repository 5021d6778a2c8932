/*
 * Checks that the table turns each byte v into the very float that v / 255 gives, so comparisons
 * are exact.
 */
#include "gfx/byte_units.h"

#include <gtest/gtest.h>

using namespace tq;

TEST(ByteUnits, EndsAndWholeFractions) {
    const ByteUnits& unit = ByteUnits::Get();
    EXPECT_EQ(unit[0], 0.0f);
    EXPECT_EQ(unit[255], 1.0f);
    EXPECT_EQ(unit[51], 0.2f);   // 51 / 255 = 1/5
    // 85 / 255 equals 1 / 3, and correctly rounded divisions of equal value give equal floats.
    EXPECT_EQ(unit[85], 1.0f / 3.0f);
}

TEST(ByteUnits, EachEntryIsTheDivisionsOwnFloat) {
    const ByteUnits& unit = ByteUnits::Get();
    for (int v = 0; v < 256; ++v) {
        volatile float num = static_cast<float>(v);  // a real division, not folded
        EXPECT_EQ(unit[v], num / 255.0f) << v;
    }
    EXPECT_EQ(unit[0x1FF], unit[0xFF]);  // only the low byte counts
}
