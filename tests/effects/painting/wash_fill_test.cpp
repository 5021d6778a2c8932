// Washes painted on helper threads in order wherever their boxes meet: what the
// queuing thread reads after settling a pixel, and the finished picture, are those of
// a plain loop that paints every wash with one painter where it is queued, for one
// helper and for several.
#include "effects/painting/wash_fill.h"

#include "gfx/image.h"

#include <QPainter>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <semaphore>
#include <vector>

namespace tq {
namespace {

constexpr int kWidth = 160, kHeight = 120;

struct Wash {
    QPolygonF outline;
    QColor colour;
    QPoint read;  // the queuing thread reads this pixel before queuing the wash
};

// Star-shaped washes as the watercolour paints them: spokes of random length around
// a pixel centre, large ones first, some reaching past the picture's edge.
std::vector<Wash> Washes(int count) {
    std::vector<Wash> washes;
    uint32_t seed = 11;
    auto next = [&seed](int n) { return static_cast<int>(((seed = seed * 1664525u + 1013904223u) >> 8) % n); };
    constexpr int kSpokes = 9;
    for (int i = 0; i < count; ++i) {
        const double cx = next(kWidth) + 0.5, cy = next(kHeight) + 0.5;
        const int reach = 2 + 60 * (count - i) / count;
        QPolygonF outline(kSpokes + 1);
        std::vector<int> length(kSpokes);
        for (int& l : length) l = 1 + next(reach);
        for (int j = 0; j <= kSpokes; ++j)
            outline[j] = QPointF(cx + length[j % kSpokes] * std::cos(j * 2.0 * M_PI / kSpokes),
                                 cy + length[j % kSpokes] * std::sin(j * 2.0 * M_PI / kSpokes));
        washes.push_back({outline, QColor(next(256), next(256), next(256), 1 + next(255)),
                          QPoint(next(kWidth), next(kHeight))});
    }
    return washes;
}

QImage Canvas() {
    QImage canvas = MakeSurface(kWidth, kHeight);
    canvas.fill(0xFF8090A0u);
    return canvas;
}

// Busy work that the compiler keeps.
void Dawdle(int steps) {
    volatile int count = 0;
    for (int k = 0; k < steps; ++k) count = count + 1;
}

uint32_t PixelAt(const QImage& image, const QPoint& at);

// Runs `body` on a thread of the global pool (given room for it and the helpers) and
// waits for it.
void OnPoolThread(const std::function<void()>& body) {
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(std::max(threads, 6));
    pool->waitForDone();
    std::binary_semaphore done(0);
    pool->start([&] {
        body();
        done.release();
    });
    done.acquire();
    pool->waitForDone();
    pool->setMaxThreadCount(threads);
}

QImage PlainLoop(const std::vector<Wash>& washes, std::vector<uint32_t>* readBefore = nullptr) {
    QImage plain = Canvas();
    QPainter painter(&plain);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    for (const Wash& wash : washes) {
        if (readBefore) readBefore->push_back(PixelAt(plain, wash.read));
        painter.setBrush(wash.colour);
        painter.drawPolygon(wash.outline);
    }
    painter.end();
    return plain;
}

uint32_t PixelAt(const QImage& image, const QPoint& at) { return ConstRow(image, at.y())[at.x()]; }

class WashQueueHelpers : public ::testing::TestWithParam<int> {};

TEST_P(WashQueueHelpers, ReadsAndPictureAreThoseOfOnePainterInOrder) {
    const std::vector<Wash> washes = Washes(400);
    // The plain loop: the pixel read before each wash, then the finished picture.
    std::vector<uint32_t> readBefore;
    const QImage plain = PlainLoop(washes, &readBefore);
    QImage queued = Canvas();
    std::atomic<int> probes{0};
    OnPoolThread([&] {
        // Every wash is painted a little slowly, so the helper lags behind the queue.
        WashQueue queue(queued, GetParam(), [&probes] {
            probes.fetch_add(1);
            Dawdle(20000);
        });
        EXPECT_TRUE(queue.HasHelpers());
        int wrongReads = 0;
        for (size_t k = 0; k < washes.size(); ++k) {
            queue.Settle(washes[k].read.x(), washes[k].read.y());
            wrongReads += PixelAt(queued, washes[k].read) != readBefore[k];
            queue.Add(washes[k].outline, washes[k].colour);
        }
        queue.Finish();
        EXPECT_EQ(wrongReads, 0);
    });
    EXPECT_EQ(probes.load(), static_cast<int>(washes.size()));
    EXPECT_TRUE(queued == plain);
}

TEST_P(WashQueueHelpers, MoreWashesThanItHoldsAreAllPainted) {
    const std::vector<Wash> washes = Washes(3 * WashQueue::kCapacity + 5);
    const QImage plain = PlainLoop(washes);
    QImage queued = Canvas();
    OnPoolThread([&] {
        WashQueue queue(queued, GetParam());
        EXPECT_TRUE(queue.HasHelpers());
        for (const Wash& wash : washes) queue.Add(wash.outline, wash.colour);
        queue.Finish();
    });
    EXPECT_TRUE(queued == plain);
}

TEST(WashQueue, EndsWithWashesNotPainted) {
    QImage queued = Canvas();
    OnPoolThread([&] {
        WashQueue queue(queued, 2, [] { Dawdle(200000); });
        for (const Wash& wash : Washes(50)) queue.Add(wash.outline, wash.colour);
    });
    SUCCEED();  // no hang, no crash
}

TEST(WashQueue, MadeOutsideThePoolPaintsEachWashOnItsThreadAsItIsQueued) {
    // Outside the pool a large fill is handed to the pool's threads, which a helper
    // must not hold: the queuing thread paints every wash itself at once.
    ASSERT_FALSE(QThreadPool::globalInstance()->contains(QThread::currentThread()));
    const std::vector<Wash> washes = Washes(120);
    QImage queued = Canvas();
    const QThread* self = QThread::currentThread();
    int elsewhere = 0;
    WashQueue queue(queued, 2, [&] { elsewhere += QThread::currentThread() != self; });
    EXPECT_FALSE(queue.HasHelpers());
    for (size_t k = 0; k < washes.size(); ++k) {
        queue.Add(washes[k].outline, washes[k].colour);
        if (k % 20 == 19) {
            const QImage plain = PlainLoop(std::vector<Wash>(washes.begin(), washes.begin() + k + 1));
            EXPECT_TRUE(queued == plain) << "after wash " << k;
        }
    }
    EXPECT_EQ(elsewhere, 0);
}

INSTANTIATE_TEST_SUITE_P(OneAndThree, WashQueueHelpers, ::testing::Values(1, 3));

} // namespace
} // namespace tq
