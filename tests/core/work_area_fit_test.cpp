#include "core/work_area_fit.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

TEST(WorkAreaFitTest, OnlyAMoveToADisplayTooSmallRefits) {
    const QRect big(0, 0, 1800, 1100);
    const QRect smallArea(2560, 25, 1280, 775);
    // First check: only remembers the display.
    EXPECT_FALSE(WorkAreaRefit(big, smallArea, 1, -1));
    // Same display: never resized, even when too large.
    EXPECT_FALSE(WorkAreaRefit(big, smallArea, 1, 1));
    // Another display whose work area holds the window: left alone.
    EXPECT_FALSE(WorkAreaRefit(QRect(2600, 40, 1200, 700), smallArea, 1, 0));
    // Too wide for the new work area: 98 % of it, centred.
    // 0.98 x 1280 = 1254.4 -> 1254; 0.98 x 775 = 759.5 -> 760 (ties to even);
    // x = 2560 + 13 = 2573; y = 25 + 7.5 -> 32 (ties to even).
    const auto fit = WorkAreaRefit(big, smallArea, 1, 0);
    ASSERT_TRUE(fit);
    EXPECT_EQ(*fit, QRect(2573, 32, 1254, 760));
    // Only too tall is enough too.
    EXPECT_TRUE(WorkAreaRefit(QRect(2600, 0, 1000, 800), smallArea, 1, 0));
}

} // namespace
} // namespace tq
