#include "effects/oldpaint/slider_to_byte.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

TEST(SliderToByte, WorkedCasesRoundHalvesUp) {
    struct Row {
        int slider, mid, knee, expected;
    };
    const Row rows[] = {
        {0, 20, 8, 0},
        {1, 20, 8, 3},      // 20 / 8 = 2.5: half up
        {8, 20, 8, 20},     // the knee
        {9, 20, 8, 23},     // 20 + 235 / 92 = 22.55
        {50, 20, 8, 127},   // 20 + 42 * 235 / 92 = 127.28
        {100, 20, 8, 255},
        {-5, 50, 20, 0},    // held to 0
        {150, 50, 20, 255}, // held to 100
        {50, 0, 0, 128},    // plain linear: 127.5 half up
        {79, 200, 78, 203}, // 200 + 55 / 22 = 202.5: half up
        // More halves on both pieces, worked by hand.
        {1, 5, 2, 3},       // 2.5
        {1, 15, 2, 8},      // 7.5
        {99, 0, 98, 128},   // 127.5
        {99, 2, 98, 129},   // 128.5
        {0, 60, 0, 0},      // slider 0 gives 0 even with an empty lower piece
        {50, 60, 0, 158},   // 60 + 50 * 195 / 100 = 157.5
    };
    for (const Row& r : rows)
        EXPECT_EQ(SliderToByte(r.slider, r.mid, r.knee), r.expected)
            << "slider " << r.slider << " mid " << r.mid << " knee " << r.knee;
}

TEST(SliderToByte, EachPairOfTheOldPaintingEntriesGivesMidAtItsKnee) {
    const std::pair<int, int> pairs[] = {{20, 8},   {80, 31},  {30, 12},  {50, 20},  {130, 51}, {90, 35},
                                         {110, 43}, {140, 55}, {10, 4},   {200, 78}, {190, 75}};
    for (auto [mid, knee] : pairs) {
        EXPECT_EQ(SliderToByte(knee, mid, knee), mid) << mid << " " << knee;
        EXPECT_EQ(SliderToByte(0, mid, knee), 0) << mid << " " << knee;
        EXPECT_EQ(SliderToByte(100, mid, knee), 255) << mid << " " << knee;
    }
}

} // namespace
} // namespace tq
