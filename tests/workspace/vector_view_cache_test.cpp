/*
 * Stores a small vector result, paints it through the view cache and checks when a paint is served
 * from a built picture. A paint that misses returns false and, if there is something to draw,
 * leaves a request. BuildPendingVectorizeViewAsync turns that request into a build, and events
 * must be processed before its picture can serve paints. The cases cover the margin around the
 * visible part, the tolerances of a hit, a result that changes during a build and requests made
 * while one is running.
 */
#include "workspace/vector_view_cache.h"

#include "vector/pending_vector_result.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>

using namespace tq;

namespace {

// Three segments are enough: the side from (0, 50) back to Start is implied by the closed loop.
RegionList Square(uint32_t colour) {
    VectorLoop loop;
    loop.Start = {0, 0};
    std::vector<VectorSegment> s(3);
    s[0].P = {50, 0};
    s[1].P = {50, 50};
    s[2].P = {0, 50};
    loop.Segments = SharedArray<VectorSegment>(std::move(s));
    VectorRegion r;
    r.Color = colour;
    r.Loops = SharedArray<VectorLoop>({loop});
    return RegionList({r});
}

// A pending 100 x 100 result: a red square in the top left quarter.
struct ViewFixture : ::testing::Test {
    PendingVectorResult result;
    VectorViewCache cache{result};
    void SetUp() override { result.StoreVectorResult(Square(0xFFFF0000u), {}, 100, 100, 0xFFFFFFFFu, 0, VectorDrawMode{}, false); }

    // A paint of a device of `device` pixels, at `scale` device pixels per unit, the
    // picture occupying `dest`.
    bool Paint(QSize device, double scale, QRectF dest, QImage* out = nullptr) {
        QImage surface(device, QImage::Format_ARGB32_Premultiplied);
        // Starts fully transparent, so whatever colour a test reads back was put there by the
        // cache.
        surface.fill(0);
        QPainter p(&surface);
        p.scale(scale, scale);
        const bool drawn = cache.DrawVectorView(p, dest);
        p.end();
        if (out) *out = surface;
        return drawn;
    }
    // No event loop runs in a test, so events are processed here until the build has ended. After
    // 20 seconds it gives up, and a stuck build fails the next expectation instead of hanging the
    // run.
    void WaitBuilt() {
        QElapsedTimer t;
        t.start();
        while (cache.Building() && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
};

} // namespace

TEST_F(ViewFixture, TooLargeEvenWithoutMarginIsNeverBuilt) {
    // 2000 x 1500 visible at scale 2: 8000 x 6000, 6000 x 4500, 4000 x 3000 are all too many.
    EXPECT_FALSE(Paint(QSize(4000, 3000), 2, QRectF(0, 0, 10000, 10000)));
    EXPECT_TRUE(cache.VectorViewPending());
    // False here also uses up the request. Contrast the call made during a running build, which
    // returns false but keeps it.
    EXPECT_FALSE(cache.BuildPendingVectorizeViewAsync(nullptr, nullptr));
    EXPECT_FALSE(cache.VectorViewPending());  // dropped
    EXPECT_FALSE(cache.Building());
}

TEST_F(ViewFixture, MarginShrinksUntilTheViewFits) {
    // 1000 x 800 visible at scale 2 inside a larger destination: margin 0.5 gives 12,800,000
    // device pixels (too many), 0.25 gives 3000 x 2400 = 7,200,000.
    EXPECT_FALSE(Paint(QSize(2000, 1600), 2, QRectF(-2000, -2000, 6000, 6000)));
    int calls = 0;
    ASSERT_TRUE(cache.BuildPendingVectorizeViewAsync(nullptr, [&] { ++calls; }));
    EXPECT_TRUE(cache.Building());
    WaitBuilt();
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(cache.ViewImage());
    EXPECT_EQ(cache.ViewImage()->size(), QSize(3000, 2400));
    // The destination starts at -2000, so the visible part begins at 2000 in its coordinates. A
    // margin of 0.25 adds 250 on the left and right and 200 above and below: 2000 - 250 = 1750,
    // 2000 - 200 = 1800, size 1500 x 1200.
    EXPECT_EQ(cache.ViewRect(), QRectF(1750, 1800, 1500, 1200));
    EXPECT_EQ(cache.VectorViewVersion(), 1);
}

TEST_F(ViewFixture, MarginIsCutAtTheDestinationsEdgesAndTheViewServesPaints) {
    // The whole 400 x 400 destination visible at scale 1: the margin reaches past every edge.
    QImage first;
    EXPECT_FALSE(Paint(QSize(400, 400), 1, QRectF(0, 0, 400, 400), &first));
    ASSERT_TRUE(cache.BuildPendingVectorizeViewAsync(nullptr, nullptr));
    WaitBuilt();
    // Uncut, a margin of 0.5 would give 800 x 800 from -200.
    EXPECT_EQ(cache.ViewRect(), QRectF(0, 0, 400, 400));
    QImage shown;
    EXPECT_TRUE(Paint(QSize(400, 400), 1, QRectF(0, 0, 400, 400), &shown));
    // The 100-unit result fills 400 pixels, so the red square covers 0 to 200 and (300, 300) shows
    // the white background.
    EXPECT_EQ(shown.pixel(50, 50), 0xFFFF0000u);
    EXPECT_EQ(shown.pixel(300, 300), 0xFFFFFFFFu);
    EXPECT_FALSE(cache.VectorViewPending());
}

TEST_F(ViewFixture, PanningWithinTheMarginHitsZoomOrScaleChangesMiss) {
    EXPECT_FALSE(Paint(QSize(200, 200), 1, QRectF(-400, -400, 1000, 1000)));
    ASSERT_TRUE(cache.BuildPendingVectorizeViewAsync(nullptr, nullptr));
    WaitBuilt();
    // Visible is 400 to 600 on both axes; the margin of half of 200 widens it to 300 to 700. The
    // pans below are measured against this range: -450 shows 450 to 650, -510 shows 510 to 710.
    ASSERT_EQ(cache.ViewRect(), QRectF(300, 300, 400, 400));
    EXPECT_TRUE(Paint(QSize(200, 200), 1, QRectF(-400, -400, 1000, 1000)));
    EXPECT_TRUE(Paint(QSize(200, 200), 1, QRectF(-450, -380, 1000, 1000)));       // a small pan
    EXPECT_TRUE(Paint(QSize(200, 200), 1, QRectF(-500.005, -300, 1000, 1000)));   // at the margin, within 0.01
    EXPECT_FALSE(Paint(QSize(200, 200), 1, QRectF(-510, -300, 1000, 1000)));      // past it
    EXPECT_FALSE(Paint(QSize(200, 200), 1, QRectF(-400, -400, 1001, 1000)));      // another zoom
    EXPECT_TRUE(Paint(QSize(200, 200), 1, QRectF(-400, -400, 1000.05, 1000)));    // within 0.0001 relative
    // In device pixels this is the first placement again (500 x 2 = 1000, -200 x 2 = -400), yet it
    // misses, because the scale and the destination size are compared on their own.
    EXPECT_FALSE(Paint(QSize(400, 400), 2, QRectF(-200, -200, 500, 500)));        // another screen scale
    EXPECT_TRUE(cache.VectorViewPending());
}

TEST_F(ViewFixture, CacheHitTolerances) {
    EXPECT_FALSE(Paint(QSize(100, 100), 1, QRectF(0, 0, 100, 100)));
    ASSERT_TRUE(cache.BuildPendingVectorizeViewAsync(nullptr, nullptr));
    WaitBuilt();
    const QRectF all(0, 0, 100, 100);
    EXPECT_TRUE(cache.VectorViewCacheHit(all, 1, 1, 100, 100));
    // Scale and size are compared relatively, so 100.009 is off by 0.00009 and passes, while
    // 100.02 is off by 0.0002 and does not. The rectangle's edges have an absolute tolerance of
    // 0.01.
    EXPECT_TRUE(cache.VectorViewCacheHit(all, 1.00009f, 1, 100.009f, 100));
    EXPECT_FALSE(cache.VectorViewCacheHit(all, 1.0002f, 1, 100, 100));
    EXPECT_FALSE(cache.VectorViewCacheHit(all, 1, 1, 100.02f, 100));
    EXPECT_TRUE(cache.VectorViewCacheHit(QRectF(-0.009, 0, 100.018, 100), 1, 1, 100, 100));
    EXPECT_FALSE(cache.VectorViewCacheHit(QRectF(-0.02, 0, 100, 100), 1, 1, 100, 100));
}

TEST_F(ViewFixture, ChangedResultDuringTheBuildDropsThePicture) {
    EXPECT_FALSE(Paint(QSize(100, 100), 1, QRectF(0, 0, 100, 100)));
    int calls = 0;
    ASSERT_TRUE(cache.BuildPendingVectorizeViewAsync(nullptr, [&] { ++calls; }));
    // Must come after the build has started and before events are processed, so that the finished
    // picture belongs to an outdated signature. The callback still runs, but no picture is kept
    // and the version stays 0.
    result.SetTopStamp(result.TopStamp() + 1);  // any change of the signature
    WaitBuilt();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(cache.ViewImage());
    EXPECT_EQ(cache.VectorViewVersion(), 0);
    EXPECT_FALSE(Paint(QSize(100, 100), 1, QRectF(0, 0, 100, 100)));
    EXPECT_TRUE(cache.VectorViewPending());
}

TEST_F(ViewFixture, SignatureFollowsTheResultButNotItsSize) {
    const QString before = cache.VectorViewSignature();
    EXPECT_EQ(before, QStringLiteral("1 1 0 1 0 0 0 0 1 0 0 -1 0 1 1 0 1"));
    result.Locked().VectWidth = 300;  // the size is not part of it
    EXPECT_EQ(cache.VectorViewSignature(), before);
    VectorDrawMode overlay;
    overlay.Overlay = true;
    overlay.OverlayOpacity = 0.5f;
    result.StoreVectorResult(Square(0xFFFF0000u), {}, 100, 100, 0xFFFFFFFFu, 1.25f, overlay, false);
    // The second store raises the first two fields to 2; the overlay flag, the opacity 0.5 and the
    // 1.25 show up in the sixth, fifteenth and sixteenth. The whole text is compared, so adding or
    // reordering a field breaks this test.
    EXPECT_EQ(cache.VectorViewSignature(), QStringLiteral("2 2 0 1 0 1 0 0 1 0 0 -1 0 1 0.5 1.25 1"));
}

TEST_F(ViewFixture, RequestsWhileBuildingLeaveOneThatIsBuiltNext) {
    EXPECT_FALSE(Paint(QSize(100, 100), 1, QRectF(0, 0, 100, 100)));
    int calls = 0;
    ASSERT_TRUE(cache.BuildPendingVectorizeViewAsync(nullptr, [&] { ++calls; }));
    EXPECT_FALSE(Paint(QSize(100, 100), 2, QRectF(0, 0, 100, 100)));
    EXPECT_FALSE(Paint(QSize(100, 100), 3, QRectF(0, 0, 100, 100)));
    EXPECT_FALSE(cache.BuildPendingVectorizeViewAsync(nullptr, nullptr));  // one running
    EXPECT_TRUE(cache.VectorViewPending());
    WaitBuilt();
    EXPECT_EQ(calls, 1);
    // The end of a build does not start the waiting request; the caller has to ask again.
    EXPECT_TRUE(cache.VectorViewPending());
    ASSERT_TRUE(cache.BuildPendingVectorizeViewAsync(nullptr, [&] { ++calls; }));
    WaitBuilt();
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(Paint(QSize(100, 100), 3, QRectF(0, 0, 100, 100)));  // the latest request's scale
}

TEST_F(ViewFixture, NothingVisibleIsTrueAndRequestsNothing) {
    EXPECT_TRUE(Paint(QSize(100, 100), 1, QRectF(200, 200, 100, 100)));
    EXPECT_FALSE(cache.VectorViewPending());
    // An empty destination gives false without a request, so false alone does not mean that a
    // build is due.
    EXPECT_FALSE(Paint(QSize(100, 100), 1, QRectF(0, 0, 0, 100)));
    EXPECT_FALSE(cache.VectorViewPending());
    // Clearing drops a pending request and the view.
    EXPECT_FALSE(Paint(QSize(100, 100), 1, QRectF(0, 0, 100, 100)));
    cache.ClearVectorView();
    EXPECT_FALSE(cache.VectorViewPending());
    EXPECT_FALSE(cache.BuildPendingVectorizeViewAsync(nullptr, nullptr));
}
