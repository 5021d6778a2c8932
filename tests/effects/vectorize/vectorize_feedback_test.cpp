// Intermediate pictures of a full Vectorize run: how often they are due and how one is
// handed to the window.
#include "effects/vectorize/vectorize_effect.h"
#include "effects/vectorize/vectorize_map_picture.h"
#include "effects/vectorize/vectorize_progress.h"
#include "engine/effect_context.h"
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
// A clock that stands still: no interval ever passes.
uint32_t StandingStill() { return 5000; }

struct FeedbackClockScope {
    explicit FeedbackClockScope(uint32_t (*clock)() = &SecondPerReading) { SetVectFeedbackClockForTesting(clock); }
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
    // At least one smoothing picture, the three map pictures and the drawing after
    // region 64 (not after 0).
    ASSERT_GE(host.shown.size(), 5u);
    for (const QImage& img : host.shown) EXPECT_EQ(img.size(), QSize(108, 108));
    // The last one is the drawing part way: the regions after 64 still show the
    // backdrop, where the map pictures already have every region's colour.
    int missing = 0;
    for (int y = 6; y < 108; y += 12)
        for (int x = 6; x < 108; x += 12) missing += host.shown.back().pixel(x, y) != dest.pixel(x, y);
    EXPECT_GT(missing, 0);
    TheVectorResult().Reset();
}

TEST(VectorizeFeedback, FullRunShowsTheIndexMapAndTheRegionsWhateverTheInterval) {
    ShownPictures host;
    FeedbackClockScope clock(&StandingStill);
    TheVectorResult().Reset();
    ThreadEffectContext() = EffectContext{};  // a new run of the engine
    QImage dest(108, 108, kPixelFormat);
    dest.fill(0);
    Vectorize(Checkerboard(), dest, 30, 15, 50, 35, 35, false);
    // A white picture first (the run's opening picture), then the index map, the
    // regions after the first merge and after the vibrance; neither the smoothing nor
    // the drawing (their intervals never pass).
    ASSERT_EQ(host.shown.size(), 4u);
    EXPECT_EQ(host.shown[0].size(), QSize(108, 108));
    EXPECT_EQ(host.shown[0].pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(host.shown[0].pixel(107, 107), 0xFFFFFFFFu);
    host.shown.erase(host.shown.begin());
    for (const QImage& img : host.shown) {
        ASSERT_EQ(img.size(), QSize(108, 108));
        // Blocks of one colour look alike, neighbours differ, every one is opaque.
        const QRgb even = img.pixel(6, 6), odd = img.pixel(18, 6);
        EXPECT_NE(even, odd);
        for (int by = 0; by < 9; ++by)
            for (int bx = 0; bx < 9; ++bx) {
                const int x = bx * 12 + 6, y = by * 12 + 6;
                EXPECT_EQ(qAlpha(img.pixel(x, y)), 255) << x << "," << y;
                EXPECT_EQ(img.pixel(x, y), (bx + by) % 2 ? odd : even) << x << "," << y;
            }
    }
    // The regions after the vibrance are in the colours the result is drawn in.
    for (int y = 6; y < 108; y += 12)
        for (int x = 6; x < 108; x += 12) EXPECT_EQ(host.shown[2].pixel(x, y), dest.pixel(x, y)) << x << "," << y;
    // A second run inside the same run of the engine shows no white picture again.
    host.shown.clear();
    Vectorize(Checkerboard(), dest, 30, 15, 50, 35, 35, false);
    EXPECT_EQ(host.shown.size(), 3u);
    TheVectorResult().Reset();
}

TEST(VectorizeFeedback, MapPictureInPaletteColours) {
    VectorizeRunState s;
    s.w = 3;
    s.h = 2;
    s.palR[0] = 10, s.palG[0] = 20, s.palB[0] = 30;
    s.palR[1] = 200, s.palG[1] = 100, s.palB[1] = 50;
    s.indexMap = {0, 1, kNoColour, 1, 0, 0};
    s.labelMap = {0, 0, 1, 2, 2, 1};
    s.regionPal = {1, kNoColour, 0};
    const uint32_t c0 = 0xFF0A141Eu, c1 = 0xFFC86432u;
    const QImage byIndex = VectorizeMapPicture(s, false);
    const QImage byRegion = VectorizeMapPicture(s, true);
    const uint32_t wantIndex[6] = {c0, c1, 0, c1, c0, c0};
    const uint32_t wantRegion[6] = {c1, c1, 0, c0, c0, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(byIndex.pixel(i % 3, i / 3), wantIndex[i]) << i;
        EXPECT_EQ(byRegion.pixel(i % 3, i / 3), wantRegion[i]) << i;
    }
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
