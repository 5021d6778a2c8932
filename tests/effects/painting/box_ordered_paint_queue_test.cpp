// Paint jobs run in order wherever their boxes meet, several at once elsewhere: what
// the caller reads after settling a region, and the finished picture, are those of a
// plain loop that runs every job where it is added, for one runner and for several.
#include "effects/painting/box_ordered_paint_queue.h"

#include "ordered_paint_queue_test_fixture.h"

#include <QRect>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tq {
namespace {

using namespace paint_queue_test;

TEST(BoxOrderedPaintQueue, ReadsAndPictureEqualAPlainLoop) {
    for (const int runners : {1, 3}) {
        SCOPED_TRACE(runners);
        ExpectReadsAndPictureOfAPlainLoop([runners] { return BoxOrderedPaintQueue(runners); }, 7);
    }
}

// SettleFirst(n) returns once the first n jobs have run, whatever their boxes, and
// AddedCount() counts every job added.
TEST(BoxOrderedPaintQueue, SettlingTheFirstJobsWaitsForEachOfThem) {
    const int jobs = 400;
    for (const int runners : {1, 3}) {
        std::vector<int> ran(jobs, 0);
        BoxOrderedPaintQueue queue(runners);
        EXPECT_EQ(queue.AddedCount(), 0);
        for (int i = 0; i < jobs; ++i) {
            // Disjoint one-pixel boxes: jobs may run in any order.
            queue.Add(QRect(i % kSide, i / kSide, 1, 1), [&ran, i] {
                volatile uint32_t spin = 0;
                for (int k = 0; k < 2000; ++k) spin = spin + static_cast<uint32_t>(k);
                ran[i] = 1;
            });
            EXPECT_EQ(queue.AddedCount(), i + 1);
            if (i % 37 == 36) {
                const int first = i - 20;
                queue.SettleFirst(first);
                for (int k = 0; k < first; ++k) ASSERT_EQ(ran[k], 1) << runners << ": job " << k << " after " << first;
            }
        }
        queue.Finish();
        for (int k = 0; k < jobs; ++k) EXPECT_EQ(ran[k], 1);
    }
}

// Leaving without Finish (an abort) stops the runners between jobs: every job either
// ran whole or not at all, and no job ran before one it overlaps that was added first.
TEST(BoxOrderedPaintQueue, LeavingWithoutFinishingStopsBetweenJobs) {
    ExpectLeavingWithoutFinishingStopsBetweenJobs([] { return BoxOrderedPaintQueue(3); }, 100);
}

} // namespace
} // namespace tq
