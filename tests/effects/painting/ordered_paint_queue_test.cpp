// Paint jobs run in order on a helper while the caller goes on: what the caller
// reads after settling a region, and the finished picture, are those of a plain loop
// that runs every job where it is added.
#include "effects/painting/ordered_paint_queue.h"

#include "ordered_paint_queue_test_fixture.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

using namespace paint_queue_test;

TEST(OrderedPaintQueue, ReadsAndPictureEqualAPlainLoop) {
    ExpectReadsAndPictureOfAPlainLoop([] { return OrderedPaintQueue(); }, 99);
}

TEST(OrderedPaintQueue, LeavingWithoutFinishingStopsBetweenJobs) {
    ExpectLeavingWithoutFinishingStopsBetweenJobs([] { return OrderedPaintQueue(); }, 200);
}

} // namespace
} // namespace tq
