/*
 * Checks the reduced pictures drawn in place of large ones during zoom gestures: their size, their
 * sampling and when they may be used. A build runs in three steps: Begin captures the pictures and
 * the edge length, BuildZoomProxies works from that capture alone, and Land stores the outcome
 * only if the pictures are still the current ones. Pictures are told apart by pointer, not by
 * pixels. The timer functions decide when a build may start, and GesturePicture chooses between
 * proxy and full picture.
 */
#include "workspace/display_proxies.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace tq;

namespace {

// Each call makes a separate picture, so two calls with the same size and colour still count as
// different pictures.
SharedPicture Flat(int w, int h, QRgb colour = qRgb(40, 80, 120)) {
    QImage img(w, h, kPixelFormat);
    img.fill(colour);
    return MakeImage(img);
}

} // namespace

// The edge is 1.25 times the longer side. The floor of 1024 therefore holds up to a side of 819.2,
// and the ceiling of 2048 is reached at 1638.4.
TEST(DisplayProxies, ProxyLongEdgeIsAQuarterMoreThanTheViewportKeptWithin1024And2048) {
    const struct {
        double w, h;
        int edge;
    } cases[] = {
        {800, 600, 1024},    // 1000 is below the floor
        {1000, 700, 1250},   // the longer side counts
        {700, 1000, 1250},
        {1002, 10, 1252},    // 1252.5: halves round to even
        {1006, 0, 1258},     // 1257.5
        {1638.4, 0, 2048},
        {1700, 900, 2048},   // 2125 is above the ceiling
        {0, 0, 1024},
    };
    for (const auto& c : cases) EXPECT_EQ(ProxyLongEdge(c.w, c.h), c.edge) << c.w << " x " << c.h;
}

// The longer side becomes the edge and the other follows in proportion: 2000 x 1024 / 3000 =
// 682.67, so 683. A picture that fits is not enlarged.
TEST(DisplayProxies, ProxySizeKeepsTheAspectAndAtLeastOnePixel) {
    const struct {
        QSize picture;
        int edge;
        QSize proxy;
    } cases[] = {
        {{4000, 16}, 2048, {2048, 8}},      // 8.192
        {{10, 5000}, 2048, {4, 2048}},      // portrait: 4.096
        {{1, 5000}, 2048, {1, 2048}},       // 0.4096 would round to 0
        {{3000, 2000}, 1024, {1024, 683}},  // 682.67
        {{2000, 3000}, 1024, {683, 1024}},
        {{4096, 5}, 2048, {2048, 2}},       // 2.5 rounds to even
        {{4096, 3}, 2048, {2048, 2}},       // 1.5 rounds to even
        {{1025, 1025}, 1024, {1024, 1024}},
        {{2048, 1000}, 2048, {2048, 1000}}, // already fits: its own size
        {{300, 200}, 1024, {300, 200}},
    };
    for (const auto& c : cases) EXPECT_EQ(ProxySize(c.picture, c.edge), c.proxy) << c.picture.width() << " x " << c.picture.height();
}

TEST(DisplayProxies, MakeProxyImageSamplesNearestPixelsAndLeavesFittingPicturesAlone) {
    EXPECT_EQ(MakeProxyImage(nullptr, 1024), nullptr);
    const SharedPicture small = Flat(1024, 700);
    // This compares pointers, so the very same picture must come back.
    EXPECT_EQ(MakeProxyImage(small, 1024), small);  // no copy made

    // 4096 x 2: red holds the column (mod 256), green the row.
    QImage img(4096, 2, kPixelFormat);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4096; ++x) img.setPixel(x, y, qRgb(x % 256, y * 100, 7));
    const SharedPicture picture = MakeImage(img);
    const SharedPicture proxy = MakeProxyImage(picture, 2048);
    ASSERT_TRUE(proxy);
    ASSERT_EQ(proxy->size(), QSize(2048, 1));
    // Proxy pixel i covers picture columns 2i and 2i+1; the nearest sample is at the
    // centre, column 2i+1, row 1, copied unblended.
    for (int i : {0, 1, 2, 127, 128, 1000, 2047}) {
        // Columns 127 and 128 of the proxy come from picture columns 255 and 257, so red goes from
        // 255 to 1 across the wrap. Averaging the two rows would give green 50 instead of 100.
        const QRgb p = proxy->pixel(i, 0);
        EXPECT_EQ(qRed(p), (2 * i + 1) % 256) << i;
        EXPECT_EQ(qGreen(p), 100) << i;
        EXPECT_EQ(qBlue(p), 7) << i;
    }
}

TEST(DisplayProxies, ABuildStoresProxiesForTheCapturedPicturesOnly) {
    const SharedPicture result = Flat(1500, 1000), source = Flat(1500, 1000, qRgb(1, 2, 3));
    ZoomProxies proxies;
    // With nothing stored, a lookup hands back the picture itself, so callers always have
    // something to draw.
    EXPECT_EQ(proxies.ZoomProxyFor(result), result);
    EXPECT_FALSE(proxies.Current(result, source, 1024));

    // Begin marks a build as running, and that state lasts until Land or Store.
    const ZoomProxyBuild build = proxies.Begin(1024, result, source);
    EXPECT_TRUE(proxies.Building());
    const ZoomProxyResult built = BuildZoomProxies(build);
    ASSERT_TRUE(built.proxyImage && built.proxySource);
    EXPECT_EQ(built.proxyImage->size(), QSize(1024, 683));
    EXPECT_EQ(built.proxySource->size(), QSize(1024, 683));
    EXPECT_NE(built.proxyImage, built.proxySource);

    // Land takes the pictures that are current now, to be compared with those captured by Begin.
    EXPECT_TRUE(proxies.Land(built, result, source));
    EXPECT_FALSE(proxies.Building());
    EXPECT_TRUE(proxies.Current(result, source, 1024));
    EXPECT_TRUE(proxies.Current(result, nullptr, 1024));         // no source: only the result counts
    EXPECT_FALSE(proxies.Current(result, source, 1250));         // the viewport grew
    // Matching by pointer avoids comparing pixels, but a source replaced by an identical copy
    // makes the stored proxies out of date.
    EXPECT_FALSE(proxies.Current(result, Flat(1500, 1000), 1024));  // an equal-looking source is another picture
    EXPECT_FALSE(proxies.Current(nullptr, nullptr, 1024));
    EXPECT_EQ(proxies.ZoomProxyFor(result), built.proxyImage);
    EXPECT_EQ(proxies.ZoomProxyFor(source), built.proxySource);
    const SharedPicture other = Flat(1500, 1000);
    EXPECT_EQ(proxies.ZoomProxyFor(other), other);
}

TEST(DisplayProxies, SourceThatIsTheResultSharesItsProxyAndNoSourceGivesNone) {
    const SharedPicture picture = Flat(1250, 500);
    ZoomProxies proxies;
    ZoomProxyResult same = BuildZoomProxies(proxies.Begin(1024, picture, picture));
    // When source and result are one picture it is scaled once and both fields share the proxy.
    // Its height is 500 x 1024 / 1250 = 409.6, rounded to 410.
    EXPECT_EQ(same.proxySource, same.proxyImage);
    EXPECT_EQ(same.proxyImage->size(), QSize(1024, 410));  // 409.6
    ZoomProxyResult none = BuildZoomProxies(proxies.Begin(1024, picture, nullptr));
    EXPECT_EQ(none.proxySource, nullptr);
    // A picture that fits is its own proxy.
    const SharedPicture small = Flat(1000, 800);
    ZoomProxyResult own = BuildZoomProxies(proxies.Begin(1024, small, small));
    EXPECT_EQ(own.proxyImage, small);
    EXPECT_EQ(own.proxySource, small);
}

// Each case starts a good build for the same pair and changes one thing before it lands. Both
// pictures must still match; a changed source is enough to discard a finished result proxy.
TEST(DisplayProxies, ALandingAfterThePicturesChangedOrTheWindowClosedIsDiscarded) {
    const SharedPicture result = Flat(1500, 1000), source = Flat(1500, 1000), next = Flat(1500, 1000);
    const struct {
        const char* name;
        SharedPicture currentResult, currentSource;
        bool closed;
        bool stored;
    } cases[] = {
        {"unchanged", result, source, false, true},
        {"result replaced", next, source, false, false},
        {"source replaced", result, next, false, false},
        {"source gone", result, nullptr, false, false},
        {"window being destroyed", result, source, true, false},
    };
    for (const auto& c : cases) {
        ZoomProxies proxies;
        const ZoomProxyResult built = BuildZoomProxies(proxies.Begin(1024, result, source));
        // Closing comes between Begin and Land, as when a window goes away while its build is
        // still running.
        if (c.closed) proxies.Close();
        EXPECT_EQ(proxies.Land(built, c.currentResult, c.currentSource), c.stored) << c.name;
        // A discarded landing must end the running state too; otherwise TimerTick would keep
        // answering TryAgainLater and no new build would start.
        EXPECT_FALSE(proxies.Building()) << c.name;
        EXPECT_EQ(proxies.ProxyImage() != nullptr, c.stored) << c.name;
        EXPECT_EQ(proxies.Current(c.currentResult, c.currentSource, 1024), c.stored) << c.name;
    }
}

TEST(DisplayProxies, ABuildStartedBeforeProxiesWereStoredDirectlyCannotReplaceThem) {
    const SharedPicture result = Flat(1500, 1000), source = Flat(1500, 1000);
    ZoomProxies proxies;
    const ZoomProxyResult built = BuildZoomProxies(proxies.Begin(1024, result, source));
    const SharedPicture ownImage = Flat(1024, 683), ownSource = Flat(1024, 683);
    // The pictures stay the same, so the comparison in Land alone would let the older build
    // through. Store has to invalidate it as well, or its 1024 proxies would replace these for
    // 1250.
    proxies.Store(ownImage, result, ownSource, source, 1250);
    EXPECT_FALSE(proxies.Land(built, result, source));
    EXPECT_EQ(proxies.ZoomProxyFor(result), ownImage);
    EXPECT_EQ(proxies.ZoomProxyFor(source), ownSource);
    EXPECT_EQ(proxies.LongEdge(), 1250);
    EXPECT_FALSE(proxies.Building());
}

// The order of the checks shows where several conditions hold: a gesture or effect comes first,
// then a missing result stops the timer even during a build, and only then does a running build
// cause a wait.
TEST(DisplayProxies, TheTimerWaitsForGesturesEffectsAndRunningBuilds) {
    using Tick = ZoomProxyTick;
    const struct {
        bool zooming, effect, hasResult, building;
        Tick tick;
    } cases[] = {
        {false, false, true, false, Tick::StartBuild},
        {true, false, true, false, Tick::TryAgainLater},
        {false, true, true, false, Tick::TryAgainLater},
        {true, false, false, false, Tick::TryAgainLater},  // the gesture is checked first
        {false, false, false, false, Tick::Stop},
        {false, false, false, true, Tick::Stop},
        {false, false, true, true, Tick::TryAgainLater},
    };
    const SharedPicture picture = Flat(10, 10);
    for (const auto& c : cases) {
        ZoomProxies proxies;
        // Begin alone is enough to put the object in the building state; nothing is built or
        // landed here.
        if (c.building) proxies.Begin(1024, picture, picture);
        EXPECT_EQ(proxies.TimerTick(c.zooming, c.effect, c.hasResult), c.tick)
            << c.zooming << c.effect << c.hasResult << c.building;
    }
}

// Closing or having nothing pending is checked before the gesture, so a closing window stops the
// timer even in mid-zoom instead of asking for another tick.
TEST(DisplayProxies, TheVectorViewRasterWaitsForTheGestureToEnd) {
    using Tick = VectViewTick;
    const struct {
        bool closing, pending, zooming;
        Tick tick;
    } cases[] = {
        {false, true, false, Tick::StartBuild},
        {false, true, true, Tick::TryAgainLater},
        {false, false, true, Tick::Stop},
        {true, true, false, Tick::Stop},
        {true, true, true, Tick::Stop},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VectViewTimerTick(c.closing, c.pending, c.zooming), c.tick) << c.closing << c.pending << c.zooming;
}

TEST(DisplayProxies, AGestureDrawsTheProxyUntilZoomTimesProxyWidthExceedsThePictureWidth) {
    const SharedPicture picture = Flat(6144, 1), proxy = Flat(2048, 1);
    ZoomProxies proxies;
    // Proxies can be stored without a source; both source pointers are then null.
    proxies.Store(proxy, picture, nullptr, nullptr, 2048);
    const struct {
        double zoom;
        bool full;
    } cases[] = {{0.1, false}, {1, false}, {2.99, false}, {3, false}, {3.01, true}, {10, true}};
    // The limit is 6144 / 2048 = 3. At exactly 3 the proxy still has a pixel for each one drawn
    // across; at 3.01 the width is 6164, more than the picture's 6144, and the full picture is
    // used.
    for (const auto& c : cases)
        EXPECT_EQ(GesturePicture(picture, proxies, c.zoom), c.full ? picture : proxy) << c.zoom;
    const SharedPicture without = Flat(6144, 1);  // no proxy of its own
    // It has the same size as the picture with a proxy, but the lookup goes by identity, so it is
    // drawn in full.
    EXPECT_EQ(GesturePicture(without, proxies, 0.5), without);
    EXPECT_EQ(GesturePicture(nullptr, proxies, 1), nullptr);
}
