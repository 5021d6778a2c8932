#include "workflow/slider_to_byte.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

TEST(SliderToByte, TwoStraightPiecesMeetingAtTheKnee) {
    struct Row {
        int slider, mid, knee, expected;
    };
    const Row rows[] = {
        // Ends and the knee itself.
        {0, 90, 35, 0},
        {35, 90, 35, 90},
        {100, 90, 35, 255},
        // Lower piece: 20 * 90 / 35 = 51.43.
        {20, 90, 35, 51},
        // Upper piece: 90 + 15 * 165 / 65 = 128.08.
        {50, 90, 35, 128},
        // Upper piece: 110 + 57 * 145 / 57 - a straight line to 255 at 100.
        {99, 110, 43, 252},  // 110 + 56 * 145 / 57 = 252.46
        // Halves go to the even neighbour on both pieces.
        {1, 5, 2, 2},    // 2.5
        {1, 15, 2, 8},   // 7.5
        {99, 0, 98, 128},  // 127.5
        {99, 2, 98, 128},  // 128.5
        // Outside 0..100 the slider is held at its ends.
        {-10, 90, 35, 0},
        {150, 90, 35, 255},
        // An empty piece at either end gives Mid there.
        {0, 60, 0, 60},
        {50, 60, 0, 158},  // 60 + 50 * 195 / 100 = 157.5 -> 158
        {100, 60, 100, 60},
        {50, 60, 100, 30},
    };
    for (const Row& r : rows)
        EXPECT_EQ(SliderToByte(r.slider, r.mid, r.knee), r.expected)
            << "slider " << r.slider << " mid " << r.mid << " knee " << r.knee;
}

} // namespace
} // namespace tq
