// The resize panel's boxes following one another, with and without the aspect lock.
#include "workspace/resize_sizes.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

using B = ResizeBox;

TEST(ResizeSizes, TheBoxesFollowTheEditedOne) {
    struct Case {
        const char* name;
        int w, h;
        B edited;
        double value;
        bool locked;
        double width, widthPercent, height, heightPercent;
    } cases[] = {
        // Locked: the width decides, both percentages follow it.
        {"width", 4000, 3000, B::Width, 400, true, 400, 10, 300, 10},
        {"height", 4000, 3000, B::Height, 1500, true, 2000, 50, 1500, 50},
        {"width percent", 4000, 3000, B::WidthPercent, 50, true, 2000, 50, 1500, 50},
        {"height percent", 4000, 3000, B::HeightPercent, 200, true, 8000, 200, 6000, 200},
        // Beyond 20000 pixels on either side: clamped, every box rewritten.
        {"wide clamp", 4000, 3000, B::Width, 30000, true, 20000, 500, 15000, 500},
        {"tall clamp", 3000, 4000, B::Height, 30000, true, 15000, 500, 20000, 500},
        // Unlocked: only the same side's partner changes, nothing is clamped.
        {"free width", 4000, 3000, B::Width, 400, false, 400, 10, 3000, 100},
        {"free height percent", 4000, 3000, B::HeightPercent, 50, false, 4000, 100, 1500, 50},
        {"free beyond", 4000, 3000, B::Width, 30000, false, 30000, 750, 3000, 100},
        // A picture without height counts as square.
        {"flat picture", 10, 0, B::Width, 20, true, 20, 200, 20, 200},
    };
    for (const Case& c : cases) {
        ResizeSizes s;
        s.SetInitialSize(c.w, c.h);
        s.Edit(c.edited, c.value, c.locked);
        EXPECT_DOUBLE_EQ(s.Value(B::Width), c.width) << c.name;
        EXPECT_DOUBLE_EQ(s.Value(B::WidthPercent), c.widthPercent) << c.name;
        EXPECT_DOUBLE_EQ(s.Value(B::Height), c.height) << c.name;
        EXPECT_DOUBLE_EQ(s.Value(B::HeightPercent), c.heightPercent) << c.name;
    }
}

TEST(ResizeSizes, TheEditedBoxKeepsItsValueUnlessClampedAndOkTruncates) {
    ResizeSizes s;
    s.SetInitialSize(300, 200);
    EXPECT_DOUBLE_EQ(s.Value(B::WidthPercent), 100);
    EXPECT_DOUBLE_EQ(s.Value(B::HeightPercent), 100);
    // 33 % of 200 is 66 high, 99 wide; the edited box keeps 33.
    s.Edit(B::HeightPercent, 33, true);
    EXPECT_DOUBLE_EQ(s.Value(B::HeightPercent), 33);
    EXPECT_DOUBLE_EQ(s.Value(B::Width), 99);
    EXPECT_DOUBLE_EQ(s.Value(B::Height), 66);
    // 100 wide is 66.67 high: OK takes 66.
    s.Edit(B::Width, 100, true);
    EXPECT_EQ(s.ConfirmedWidth(), 100);
    EXPECT_EQ(s.ConfirmedHeight(), 66);
}

} // namespace
} // namespace tq
