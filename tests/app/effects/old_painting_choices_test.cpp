// The old paintings read the window's imported painter brushes and the palette
// knife's vector switch through the hook the window installs.
#include "main_window_test_support.h"

#include "effects/oldpaint/old_painting_entries.h"

#include <gtest/gtest.h>

namespace tq::testing {
namespace {

OPBrush Brush(int w, int h) { return OPBrush{w, h, std::vector<uint8_t>(size_t(w) * h * 4, 200)}; }

TEST_F(MainWindowTest, OldPaintingsTakeTheWindowsBrushesAndVectorSwitch) {
    OPBrush noPixels;
    noPixels.W = noPixels.H = 8;
    form->Brushes().brushes309 = {Brush(3, 2), noPixels};
    form->Brushes().brushes312 = {Brush(256, 256)};
    form->Options().paletteKnifeVector = true;
    const OldPaintingWindowChoices taken = TakeOldPaintingChoices();
    ASSERT_EQ(taken.brushes309.size(), 1u);  // the brush without pixels is dropped
    EXPECT_EQ(taken.brushes309[0].W, 3);
    ASSERT_EQ(taken.brushes312.size(), 1u);
    EXPECT_EQ(taken.brushes312[0].W, 256);
    EXPECT_TRUE(taken.paletteKnifeVector);
    // The copies are the run's own: the window may change its lists meanwhile.
    form->Brushes().brushes309.clear();
    EXPECT_EQ(taken.brushes309.size(), 1u);

    // Without a window there are no brushes and no vector output.
    form.reset();
    const OldPaintingWindowChoices none = TakeOldPaintingChoices();
    EXPECT_TRUE(none.brushes309.empty());
    EXPECT_TRUE(none.brushes312.empty());
    EXPECT_FALSE(none.paletteKnifeVector);
}

} // namespace
} // namespace tq::testing
