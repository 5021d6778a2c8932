// Paint jobs run in order on a helper while the caller goes on: what the caller
// reads after settling a region, and the finished picture, are those of a plain loop
// that runs every job where it is added. The stamps the stochastic painter queues
// change only pixels inside the boxes it queues them with.
#include "effects/painting/ordered_paint_queue.h"

#include "effects/painting/brush_stamps.h"
#include "gfx/image.h"

#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

#include <cmath>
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
    uint32_t seed = 99;
    auto next = [&seed](int n) { return static_cast<int>(((seed = seed * 1664525u + 1013904223u) >> 8) % n); };
    for (int i = 0; i < count; ++i) {
        const QRect box(next(kSide), next(kSide), next(12) + 1, next(12) + 1);
        const QRect region(next(kSide), next(kSide), next(16) + 1, next(16) + 1);
        steps.push_back({box & QRect(0, 0, kSide, kSide), region & QRect(0, 0, kSide, kSide)});
    }
    return steps;
}

// A job whose result depends on the order: every pixel of the box becomes
// pixel * 31 + id.
void Paint(std::vector<uint32_t>& canvas, const QRect& box, uint32_t id) {
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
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

TEST(OrderedPaintQueue, ReadsAndPictureEqualAPlainLoop) {
    const std::vector<Step> steps = Steps(3000);
    std::vector<uint32_t> plain(kSide * kSide, 1u), queued(kSide * kSide, 1u);
    std::vector<uint32_t> plainReads, queuedReads;
    for (size_t i = 0; i < steps.size(); ++i) {
        plainReads.push_back(Read(plain, steps[i].region));
        Paint(plain, steps[i].box, static_cast<uint32_t>(i));
    }
    {
        OrderedPaintQueue queue;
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

// Leaving without Finish (an abort) stops the helper between two jobs: the picture
// is that of the first few jobs run in order, none of them cut short.
TEST(OrderedPaintQueue, LeavingWithoutFinishingStopsBetweenJobs) {
    const QRect all(0, 0, kSide, kSide);
    std::vector<std::vector<uint32_t>> prefixes{std::vector<uint32_t>(kSide * kSide, 1u)};
    for (int i = 0; i < 200; ++i) {
        prefixes.push_back(prefixes.back());
        Paint(prefixes.back(), all, static_cast<uint32_t>(i));
    }
    std::vector<uint32_t> canvas(kSide * kSide, 1u);
    {
        OrderedPaintQueue queue;
        for (int i = 0; i < 200; ++i) queue.Add(all, [&canvas, all, i] { Paint(canvas, all, static_cast<uint32_t>(i)); });
    }
    bool isPrefix = false;
    for (const std::vector<uint32_t>& p : prefixes) isPrefix = isPrefix || p == canvas;
    EXPECT_TRUE(isPrefix);
}

// Jobs over disjoint boxes may run at once (one on the helper, one on the caller
// while it waits), so a queued stamp must change nothing outside the box it is queued
// with: a solid square stamp at sizes, turns and centres inside the picture, on its
// edges and beyond them, laid over a painting of one colour.
TEST(OrderedPaintQueue, QueuedStampsChangeOnlyTheirBoxes) {
    std::vector<uint8_t> alpha(64 * 64, 255);
    const BrushStamp solid = MakeBrushStamp(std::move(alpha), 64);
    constexpr int W = 90, H = 70;
    constexpr uint32_t kPaint = 0xFF102030u, kColour = 0xFFE0C0A0u;
    struct Case {
        double cx, cy, size, angle;
    };
    const Case cases[] = {{45, 35, 20, 0},        {45.5, 35.7, 33, 0.785}, {0, 0, 40, 0.3},   {89.9, 69.9, 40, 2.0},
                          {-10, 30, 40, 1.1},     {95, -8, 30, 0.6},       {45, 35, 3, 0.2},  {20.25, 60.75, 64, 3.9},
                          {45, 35, 200, 0.785398}, {-200, 35, 40, 0},       {89, 35, 1, 0},    {10.5, 10.5, 57.5, 5.5}};
    for (const Case& c : cases) {
        QImage picture = MakeSurface(W, H);
        picture.fill(kPaint);
        const RowWriter rows(picture);
        PaintStampOver(rows, W, H, solid, c.cx, c.cy, c.angle, c.size, 1.0, kColour);
        const QRect box = StampOverBox(W, H, c.cx, c.cy, c.size);
        int changed = 0, outside = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (ConstRow(picture, y)[x] != kPaint) {
                    ++changed;
                    if (!box.contains(x, y)) ++outside;
                }
        EXPECT_EQ(outside, 0) << c.cx << "," << c.cy << " size " << c.size << " angle " << c.angle;
        // Stamps whose centre lies in the picture paint something there.
        if (c.cx >= 0 && c.cy >= 0 && c.cx < W && c.cy < H && c.size >= 3) EXPECT_GT(changed, 0) << c.cx << "," << c.cy;
    }
}

} // namespace
} // namespace tq
