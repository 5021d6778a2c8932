// Intermediate pictures of a full Vectorize run: how often they are due and how one is
// handed to the window.
#include "effects/vectorize/vectorize_effect.h"
#include "effects/vectorize/vectorize_progress.h"
#include "engine/fake_host.h"
#include "vector/pending_vector_result.h"

#include <gtest/gtest.h>

using namespace tq;
using tq::testing::FakeHost;

namespace {

TEST(VectorizeFeedback, DueOnlyAfterTheWholeInterval) {
    const struct {
        uint32_t tick, now, interval;
        bool due;
    } cases[] = {
        {1000, 1300, 301, false},          // 300 ms: not yet
        {1000, 1301, 301, true},           // exactly the interval
        {1000, 1500, 501, false},
        {1000, 1501, 501, true},
        {0xFFFFFF00u, 0x00000100u, 501, true},   // the millisecond count wrapped: 512 ms
        {0xFFFFFF00u, 0x00000000u, 301, false},  // wrapped, 256 ms
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.tick << " " << c.now << " " << c.interval);
        uint32_t tick = c.tick;
        EXPECT_EQ(VectFeedbackDue(tick, c.now, c.interval), c.due);
        EXPECT_EQ(tick, c.due ? c.now : c.tick);
    }
}

TEST(VectorizeFeedback, PushShowsACopyUnlessCancelled) {
    FakeHost host;
    QImage picture(6, 4, kPixelFormat);
    picture.fill(0xFF336699u);
    PushVectFeedback(picture);  // on the main thread the queued call runs at once
    picture.fill(0xFF000000u);  // the run goes on drawing: the picture shown keeps its pixels
    ASSERT_TRUE(host.current);
    EXPECT_EQ(host.current->size(), QSize(6, 4));
    EXPECT_EQ(host.current->pixel(3, 2), 0xFF336699u);
    EXPECT_TRUE(host.Calls().contains("RedrawCanvas"));
    EXPECT_TRUE(host.progress.isEmpty());  // no progress value goes with it

    host.current = nullptr;
    host.cancel = true;
    PushVectFeedback(picture);
    EXPECT_FALSE(host.current);

    host.cancel = false;
    PushVectFeedback(QImage());
    EXPECT_FALSE(host.current);
}

// Records every picture shown as the current image, with its pixels at that moment.
class ShownPictures : public FakeHost {
public:
    void SetCurrentImage(const SharedPicture& image) override {
        shown.push_back(image ? image->copy() : QImage());
        FakeHost::SetCurrentImage(image);
    }
    std::vector<QImage> shown;
};

uint32_t g_testNow = 0;
// A clock that moves on by a second at every reading: every interval has passed.
uint32_t SecondPerReading() { return g_testNow += 1000; }

struct FeedbackClockScope {
    FeedbackClockScope() { SetVectFeedbackClockForTesting(&SecondPerReading); }
    ~FeedbackClockScope() { SetVectFeedbackClockForTesting(nullptr); }
};

// 9 x 9 blocks of 12 pixels in two colours: 81 regions, so the drawing passes region 64.
SharedPicture Checkerboard() {
    QImage img(108, 108, kPixelFormat);
    for (int y = 0; y < 108; ++y)
        for (int x = 0; x < 108; ++x) img.setPixel(x, y, (x / 12 + y / 12) % 2 ? 0xFFFF0000u : 0xFF0000FFu);
    return MakeImage(img);
}

TEST(VectorizeFeedback, FullRunShowsTheSmoothingAndThePartlyDrawnResult) {
    ShownPictures host;
    FeedbackClockScope clock;
    TheVectorResult().Reset();
    QImage dest(108, 108, kPixelFormat);
    dest.fill(0);
    Vectorize(Checkerboard(), dest, 30, 15, 50, 35, 35, false);
    ASSERT_GT(TheVectorResult().State().VectRegions.size(), 64u);
    // At least one smoothing picture and the drawing after region 64 (not after 0).
    ASSERT_GE(host.shown.size(), 2u);
    for (const QImage& img : host.shown) EXPECT_EQ(img.size(), QSize(108, 108));
    // The last one is the drawing part way: the regions after 64 are still missing.
    EXPECT_NE(host.shown.back(), dest);
    TheVectorResult().Reset();
}

TEST(VectorizeFeedback, PreviewShowsNoCurrentImage) {
    ShownPictures host;
    FeedbackClockScope clock;
    QImage dest(108, 108, kPixelFormat);
    dest.fill(0);
    host.source = Checkerboard();
    Vectorize(host.source, dest, 30, 15, 50, 35, 35, true);
    EXPECT_TRUE(host.shown.empty());
}

} // namespace
