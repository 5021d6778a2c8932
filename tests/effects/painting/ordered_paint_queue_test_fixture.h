#pragma once
// The paint queues' common test: jobs over boxes of a small canvas whose result
// depends on their order, and the caller reading regions between adding them; what it
// reads after settling a region, and the finished picture, must be those of a plain
// loop that runs every job where it is added.
#include <QRect>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tq::paint_queue_test {

constexpr int kSide = 48;

struct Step {
    QRect box;     // the job writes here
    QRect region;  // the caller reads here before adding it
};

inline std::vector<Step> Steps(int count, uint32_t seed) {
    std::vector<Step> steps;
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
inline void Paint(std::vector<uint32_t>& canvas, const QRect& box, uint32_t id) {
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            volatile uint32_t spin = 0;
            for (int k = 0; k < 20; ++k) spin = spin + static_cast<uint32_t>(k);
            uint32_t& p = canvas[static_cast<size_t>(y) * kSide + x];
            p = p * 31u + id;
        }
}

inline uint32_t Read(const std::vector<uint32_t>& canvas, const QRect& region) {
    uint32_t sum = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x) sum = sum * 7u + canvas[static_cast<size_t>(y) * kSide + x];
    return sum;
}

// The steps of `seed` run through the queue makeQueue() gives and in a plain loop.
template <class MakeQueue>
void ExpectReadsAndPictureOfAPlainLoop(MakeQueue&& makeQueue, uint32_t seed) {
    const std::vector<Step> steps = Steps(3000, seed);
    std::vector<uint32_t> plain(kSide * kSide, 1u), queued(kSide * kSide, 1u);
    std::vector<uint32_t> plainReads, queuedReads;
    for (size_t i = 0; i < steps.size(); ++i) {
        plainReads.push_back(Read(plain, steps[i].region));
        Paint(plain, steps[i].box, static_cast<uint32_t>(i));
    }
    {
        auto queue = makeQueue();
        for (size_t i = 0; i < steps.size(); ++i) {
            queue.Settle(steps[i].region);
            queuedReads.push_back(Read(queued, steps[i].region));
            const QRect box = steps[i].box;
            queue.Add(box, [&queued, box, i] { Paint(queued, box, static_cast<uint32_t>(i)); });
        }
        queue.Finish();
    }
    EXPECT_EQ(queuedReads, plainReads);
    EXPECT_EQ(queued, plain);
}

// Leaving without Finish (an abort) stops the runners between jobs: with `jobs` jobs
// over the whole canvas, the picture is that of the first few run in order, none of
// them cut short.
template <class MakeQueue>
void ExpectLeavingWithoutFinishingStopsBetweenJobs(MakeQueue&& makeQueue, int jobs) {
    const QRect all(0, 0, kSide, kSide);
    std::vector<std::vector<uint32_t>> prefixes{std::vector<uint32_t>(kSide * kSide, 1u)};
    for (int i = 0; i < jobs; ++i) {
        prefixes.push_back(prefixes.back());
        Paint(prefixes.back(), all, static_cast<uint32_t>(i));
    }
    std::vector<uint32_t> canvas(kSide * kSide, 1u);
    {
        auto queue = makeQueue();
        for (int i = 0; i < jobs; ++i) queue.Add(all, [&canvas, all, i] { Paint(canvas, all, static_cast<uint32_t>(i)); });
    }
    bool isPrefix = false;
    for (const std::vector<uint32_t>& p : prefixes) isPrefix = isPrefix || p == canvas;
    EXPECT_TRUE(isPrefix);
}

} // namespace tq::paint_queue_test
