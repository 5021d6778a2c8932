#include "core/side_panel_scroll.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

TEST(SidePanelScrollTest, CuesShowOnlyWhereMoreContentLies) {
    struct Case {
        double viewport, content, y;
        bool down, up;
    };
    const Case cases[] = {
        {500, 400, 0, false, false},    // everything fits
        {500, 501, 0, false, false},    // 1 unit taller: no cue at all
        {500, 502, 0, true, false},     // just scrollable, at the top
        {500, 900, 0.5, true, false},   // 0.5 counts as the top
        {500, 900, 1.5, true, true},    // 1.5 does not
        {500, 900, 399, false, true},   // within 1 of the end counts as the end
        {500, 900, 398.5, true, true},  // 1.5 before it does not
        {500, 900, 400, false, true},   // at the end
    };
    for (const Case& c : cases) {
        const ScrollCueVisibility v = ScrollCuesFor(c.viewport, c.content, c.y);
        EXPECT_EQ(v.down, c.down) << c.content << " @ " << c.y;
        EXPECT_EQ(v.up, c.up) << c.content << " @ " << c.y;
    }
}

TEST(SidePanelScrollTest, ACueClickPagesWithoutPassingAnEnd) {
    struct Case {
        double viewport, content, y;
        int dir;
        double expected;
    };
    const Case cases[] = {
        {400, 2000, 0, +1, 340},     // one page is 0.85 x 400
        {400, 2000, 340, +1, 680},
        {400, 2000, 1500, +1, 1600}, // near the end: exactly the end
        {400, 2000, 1600, +1, 1600},
        {400, 2000, 500, -1, 160},
        {400, 2000, 100, -1, 0},     // never above the top
        {400, 300, 0, +1, 0},        // nothing to scroll
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ScrollCuePageTarget(c.viewport, c.content, c.y, c.dir), c.expected) << c.y << " " << c.dir;
}

} // namespace
} // namespace tq
