/*
 * Checks the integer distances on small masks whose values can be counted by hand: a straight step
 * costs 3 and a diagonal one 4. The last argument of ChamferDistance picks which mask value is
 * measured, so 1 gives depths inside the hole and 0 distances outside it. HoleWidth is checked on
 * the same masks, since it turns such a mask into a width in pixels.
 */
#include "brushes/chamfer_distance.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

std::vector<uint8_t> Square(int w, int h, int x0, int y0, int side) {
    std::vector<uint8_t> m(size_t(w) * h, 0);
    for (int y = y0; y < y0 + side; ++y)
        for (int x = x0; x < x0 + side; ++x) m[size_t(y) * w + x] = 1;
    return m;
}

TEST(ChamferDistance, OnePixelLineIsThreeDeepAndThreeWide) {
    const int w = 9, h = 9;
    std::vector<uint8_t> m(size_t(w) * h, 0);
    for (int y = 0; y < h; ++y) m[size_t(y) * w + 4] = 1;
    std::vector<int> d;
    ChamferDistance(d, m.data(), w, h, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) EXPECT_EQ(d[size_t(y) * w + x], x == 4 ? 3 : 0) << x << "," << y;
    EXPECT_EQ(HoleWidth(m.data(), w, h), 3);
}

TEST(ChamferDistance, SquareOfSevenHasCentreTwelveAndWidthNine) {
    const int w = 15, h = 15;
    const auto m = Square(w, h, 4, 4, 7);
    std::vector<int> d;
    ChamferDistance(d, m.data(), w, h, 1);
    // The square covers 4 to 10 on both axes, so its centre (7, 7) is four straight steps from the
    // nearest outside pixel: 4 * 3 = 12.
    EXPECT_EQ(d[7 * w + 7], 12);
    EXPECT_EQ(d[4 * w + 4], 3);   // a corner: one straight step out
    EXPECT_EQ(d[5 * w + 5], 6);   // one in from the corner: two straight steps
    EXPECT_EQ(HoleWidth(m.data(), w, h), 9);
}

struct FlagCase {
    uint8_t fill;
    uint8_t flag;
    int expected;
    int width;
};

TEST(ChamferDistance, FullAndEmptyMasksKeepTheirMarkers) {
    const FlagCase cases[] = {
        {1, 1, 0x1FFFFFFF, 1},  // every pixel masked: nothing to measure from
        {0, 1, 0, 1},           // nothing masked, measuring the mask: all zeros
        {0, 0, 0x1FFFFFFF, 1},  // nothing masked, measuring the rest: unreached
    };
    for (const FlagCase& c : cases) {
        const int w = 6, h = 5;
        // The mask is uniform, so one expected value holds for the whole block, and a width of 1
        // is the least HoleWidth gives here.
        std::vector<uint8_t> m(size_t(w) * h, c.fill);
        std::vector<int> d;
        ChamferDistance(d, m.data(), w, h, c.flag);
        for (int v : d) EXPECT_EQ(v, c.expected) << int(c.fill) << " flag " << int(c.flag);
        EXPECT_EQ(HoleWidth(m.data(), w, h), c.width);
    }
}

TEST(ChamferDistance, OutsideDistancesStepByThreeAndFour) {
    const int w = 7, h = 7;
    std::vector<uint8_t> m(size_t(w) * h, 0);
    m[3 * w + 3] = 1;
    std::vector<int> d;
    ChamferDistance(d, m.data(), w, h, 0);
    EXPECT_EQ(d[3 * w + 3], 0);
    EXPECT_EQ(d[3 * w + 4], 3);
    EXPECT_EQ(d[4 * w + 4], 4);
    // One diagonal and one straight step: 4 + 3 = 7. The corner below is three diagonals away: 3 *
    // 4 = 12.
    EXPECT_EQ(d[5 * w + 4], 7);
    EXPECT_EQ(d[0], 12);
}

} // namespace
} // namespace tq
