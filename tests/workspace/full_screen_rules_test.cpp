// The full-screen view's layout and reduction steps.
#include "workspace/full_screen_rules.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

TEST(FullScreenRules, ThePictureIsFittedInsideAFiftyUnitMarginAndCentred) {
    // Small pictures are enlarged: 100 x 50 in 1000 x 600 becomes 1000 x 500.
    EXPECT_EQ(FullScreenTargetRect(QRectF(0, 0, 1100, 700), QSize(100, 50)), QRectF(50, 100, 1000, 500));
    // A tall one is fitted by its height.
    EXPECT_EQ(FullScreenTargetRect(QRectF(0, 0, 1100, 700), QSize(300, 600)), QRectF(400, 50, 300, 600));
    EXPECT_TRUE(FullScreenTargetRect(QRectF(0, 0, 1100, 700), QSize(0, 50)).isEmpty());
}

TEST(FullScreenRules, AReductionHalvesWhileBothSidesAreTwiceTheTarget) {
    struct Case {
        const char* name;
        QSize picture;
        int W, H;
        std::vector<QSize> steps;
    } cases[] = {
        {"two halvings' worth", {6000, 4000}, 1500, 1000, {{3000, 2000}, {1500, 1000}}},
        {"halving stops at the target", {6000, 4000}, 1400, 1000, {{3000, 2000}, {1500, 1000}, {1400, 1000}}},
        {"one side only twice", {4000, 1500}, 1500, 1000, {{1500, 1000}}},
        {"no reduction", {1000, 500}, 1500, 1000, {}},
        {"no target", {6000, 4000}, 0, 1000, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(FullScreenReductionSteps(c.picture, c.W, c.H), c.steps) << c.name;
}

} // namespace
} // namespace tq
