// Paint jobs run in order wherever their boxes meet, several at once elsewhere: what
// the caller reads after settling a region, and the finished picture, are those of a
// plain loop that runs every job where it is added, for one runner and for several.
#include "effects/painting/box_ordered_paint_queue.h"

#include <QRect>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tq {
namespace {

constexpr int kSide = 48;

struct Step {
    QRect box;     // the job writes here
    QRect region;  // the caller reads here before adding it
};

std::vector<Step> Steps(int count) {
    std::vector<Step> steps;
    uint32_t seed = 7;
    auto next = [&seed](int n) { return static_cast<int>(((seed = seed * 1664525u + 1013904223u) >> 8) % n); };
    for (int i = 0; i < count; ++i) {
        const QRect box(next(kSide), next(kSide), next(12) + 1, next(12) + 1);
        const QRect region(next(kSide), next(kSide), next(16) + 1, next(16) + 1);
        steps.push_back({box & QRect(0, 0, kSide, kSide), region & QRect(0, 0, kSide, kSide)});
    }
    return steps;
}

// A job whose result depends on the order: every pixel of the box becomes
// pixel * 31 + id (a little slowly, so that jobs overlap in time).
void Paint(std::vector<uint32_t>& canvas, const QRect& box, uint32_t id) {
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            volatile uint32_t spin = 0;
            for (int k = 0; k < 20; ++k) spin = spin + static_cast<uint32_t>(k);
            uint32_t& p = canvas[static_cast<size_t>(y) * kSide + x];
            p = p * 31u + id;
        }
}

uint32_t Read(const std::vector<uint32_t>& canvas, const QRect& region) {
    uint32_t sum = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x) sum = sum * 7u + canvas[static_cast<size_t>(y) * kSide + x];
    return sum;
}

TEST(BoxOrderedPaintQueue, ReadsAndPictureEqualAPlainLoop) {
    const std::vector<Step> steps = Steps(3000);
    std::vector<uint32_t> plain(kSide * kSide, 1u);
    std::vector<uint32_t> plainReads;
    for (size_t i = 0; i < steps.size(); ++i) {
        plainReads.push_back(Read(plain, steps[i].region));
        Paint(plain, steps[i].box, static_cast<uint32_t>(i));
    }
    for (const int runners : {1, 3}) {
        std::vector<uint32_t> queued(kSide * kSide, 1u);
        std::vector<uint32_t> queuedReads;
        {
            BoxOrderedPaintQueue queue(runners);
            for (size_t i = 0; i < steps.size(); ++i) {
                queue.Settle(steps[i].region);
                queuedReads.push_back(Read(queued, steps[i].region));
                const QRect box = steps[i].box;
                queue.Add(box, [&queued, box, i] { Paint(queued, box, static_cast<uint32_t>(i)); });
            }
            queue.Finish();
        }
        EXPECT_EQ(queuedReads, plainReads) << runners;
        EXPECT_EQ(queued, plain) << runners;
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
    const QRect all(0, 0, kSide, kSide);
    std::vector<std::vector<uint32_t>> prefixes{std::vector<uint32_t>(kSide * kSide, 1u)};
    for (int i = 0; i < 100; ++i) {
        prefixes.push_back(prefixes.back());
        Paint(prefixes.back(), all, static_cast<uint32_t>(i));
    }
    std::vector<uint32_t> canvas(kSide * kSide, 1u);
    {
        BoxOrderedPaintQueue queue(3);
        for (int i = 0; i < 100; ++i) queue.Add(all, [&canvas, all, i] { Paint(canvas, all, static_cast<uint32_t>(i)); });
    }
    bool isPrefix = false;
    for (const std::vector<uint32_t>& p : prefixes) isPrefix = isPrefix || p == canvas;
    EXPECT_TRUE(isPrefix);
}

} // namespace
} // namespace tq
