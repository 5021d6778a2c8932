#include "workspace/hq_copies.h"

#include <gtest/gtest.h>

#include <QImage>

#include <vector>

using namespace tq;

namespace {

SharedPicture Flat(int w, int h, QRgb colour = qRgb(51, 102, 204)) {
    QImage img(w, h, kPixelFormat);
    img.fill(colour);
    return MakeImage(img);
}

// One-pixel black and white squares: the worst case for aliasing.
SharedPicture Checker(int w, int h) {
    QImage img(w, h, kPixelFormat);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    return MakeImage(img);
}

// One-pixel black and white columns.
SharedPicture Stripes(int w, int h) {
    QImage img(w, h, kPixelFormat);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    return MakeImage(img);
}

// Smooth ramps: green follows the column, red the row.
SharedPicture Ramp(int w, int h) {
    QImage img(w, h, kPixelFormat);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(y % 256, x % 256, 90));
    return MakeImage(img);
}

// Smallest and largest green of the pixels `border` or more pixels inside the edges.
std::pair<int, int> GreenRange(const SharedPicture& img, int border = 0) {
    int lo = 255, hi = 0;
    for (int y = border; y < img->height() - border; ++y)
        for (int x = border; x < img->width() - border; ++x) {
            const int g = qGreen(img->pixel(x, y));
            lo = std::min(lo, g);
            hi = std::max(hi, g);
        }
    return {lo, hi};
}

} // namespace

TEST(HqCopies, TargetTable) {
    // A 1000 x 800 picture shown on W x H device pixels.
    const struct {
        int W, H;
        bool direct;
        QSize copy;
        double box;
    } cases[] = {
        {1000, 800, true, {}, 0},           // 1:1
        {1009, 807, true, {}, 0},           // within 1 %
        {1011, 809, false, {1000, 800}, 1.011},
        {1150, 920, false, {1000, 800}, 1.15},
        {1300, 1040, false, {1000, 800}, 1.3},
        {1301, 1041, true, {}, 0},          // clearly magnified
        {2000, 1600, true, {}, 0},
        {500, 400, false, {500, 400}, 0},   // downscaled
        {1000, 799, false, {1000, 799}, 0}, // larger than the target in one dimension
        {0, 400, true, {}, 0},
        {500, 0, true, {}, 0},
    };
    for (const auto& c : cases) {
        const HqTarget t = HqTargetFor(QSize(1000, 800), c.W, c.H);
        EXPECT_EQ(t.drawPicture, c.direct) << c.W << " x " << c.H;
        if (c.direct) continue;
        EXPECT_EQ(QSize(t.width, t.height), c.copy) << c.W << " x " << c.H;
        EXPECT_DOUBLE_EQ(t.box, c.box) << c.W << " x " << c.H;
    }
}

TEST(HqCopies, ACopyFitsFromTheTargetToAboutTenPercentLarger) {
    const struct {
        int W, H, w, h;
        bool fits;
    } cases[] = {
        {100, 50, 100, 50, true},
        {100, 50, 111, 56, true},   // W + 1 + W div 10, H + 1 + H div 10
        {100, 50, 112, 50, false},
        {100, 50, 100, 57, false},
        {100, 50, 99, 50, false},   // never smaller than the target
        {100, 50, 100, 49, false},
        {9, 9, 10, 10, true},       // 9 div 10 = 0: one pixel of room
        {9, 9, 11, 10, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HqCacheFits(c.W, c.H, Flat(c.w, c.h)), c.fits) << c.W << "x" << c.H << " copy " << c.w << "x" << c.h;
    EXPECT_FALSE(HqCacheFits(10, 10, nullptr));
}

TEST(HqCopies, HalvingStopsBeforeThePictureIsUnderTwiceTheTarget) {
    const struct {
        QSize picture;
        int W, H;
        std::vector<QSize> steps;
    } cases[] = {
        {{4000, 3000}, 300, 200, {{2000, 1500}, {1000, 750}, {500, 375}}},
        {{1000, 800}, 500, 400, {{500, 400}}},
        {{999, 800}, 500, 400, {}},
        {{4000, 100}, 300, 200, {}},  // twice the target in one dimension only
        {{1001, 801}, 250, 200, {{500, 400}, {250, 200}}},
    };
    for (const auto& c : cases) EXPECT_EQ(HqHalvingSteps(c.picture, c.W, c.H), c.steps) << c.picture.width();
}

TEST(HqCopies, TheProbeFindsAliasingOnlyInFineDetail) {
    const struct {
        const char* name;
        SharedPicture picture;
        double scale;
        bool needs;
    } cases[] = {
        // At half size every direct sample lands on a square of one colour, while the
        // box-filtered picture is a flat grey.
        {"checkerboard at half size", Checker(256, 256), 0.5, true},
        {"large checkerboard at half size", Checker(600, 300), 0.5, true},
        {"flat at half size", Flat(300, 300), 0.5, false},
        {"flat magnified", Flat(300, 300), 1.2, false},
        {"smooth ramps at half size", Ramp(256, 256), 0.5, false},
        {"under 16 pixels on the short side", Checker(15, 400), 0.5, false},
        {"nil", nullptr, 0.5, false},
    };
    for (const auto& c : cases) EXPECT_EQ(DownscaleNeedsPrefilter(c.scale, c.picture), c.needs) << c.name;
}

TEST(HqCopies, BuildHalvesThenResamplesToTheTarget) {
    // Flat colour survives halving and the final cubic step unchanged.
    const SharedPicture flat = Flat(1000, 800);
    const SharedPicture copy = BuildHqImage(0, flat, 240, 190);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->size(), QSize(240, 190));
    for (uint32_t p : ReadPixelsPremul(*copy)) ASSERT_EQ(p, 0xFF3366CCu);

    // One-pixel columns: each halving averages pairs of columns into grey (a nearest
    // pick would keep black or white).
    const SharedPicture stripes = BuildHqImage(0, Stripes(1000, 800), 240, 190);
    ASSERT_TRUE(stripes);
    EXPECT_EQ(stripes->size(), QSize(240, 190));
    const auto [lo, hi] = GreenRange(stripes, 1);
    EXPECT_GE(lo, 126);
    EXPECT_LE(hi, 129);
}

TEST(HqCopies, BuildPrefiltersAFinalStepThatWouldAlias) {
    // 512 -> 257 takes no halving; the cubic step alone would beat against the squares.
    // The prefilter averages 2 x 2 squares into grey everywhere but on the first row
    // and column, which average with the edge repeated.
    const SharedPicture copy = BuildHqImage(0, Checker(512, 512), 257, 257);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->size(), QSize(257, 257));
    const auto [lo, hi] = GreenRange(copy, 1);
    EXPECT_GE(lo, 125);
    EXPECT_LE(hi, 130);
}

TEST(HqCopies, BuildReturnsThePictureWhenNothingIsToBeDone) {
    const SharedPicture flat = Flat(100, 80);
    EXPECT_EQ(BuildHqImage(0, flat, 100, 80), flat);    // already fits
    EXPECT_EQ(BuildHqImage(0, flat, 200, 200), flat);
    EXPECT_EQ(BuildHqImage(1.2, flat, 100, 80), flat);  // magnified, nothing to alias
    EXPECT_EQ(BuildHqImage(0, nullptr, 10, 10), nullptr);
    EXPECT_EQ(BuildHqImage(0, flat, 0, 10), nullptr);
}

TEST(HqCopies, OneBuildPerSlotAndTheCopyIsUsedOnceItLands) {
    const SharedPicture result = Flat(400, 300), source = Flat(400, 300);
    const ZoomProxies noProxies;
    HqCopies hq;

    HqChoice first = hq.CopyFor(result, 200, 150, result, source, noProxies);
    EXPECT_EQ(first.draw, result);  // meanwhile the picture (it has no proxy)
    ASSERT_TRUE(first.build);
    EXPECT_EQ(first.build->picture, result);
    EXPECT_EQ(first.build->slot, kHqResultSlot);
    EXPECT_EQ(QSize(first.build->width, first.build->height), QSize(200, 150));
    EXPECT_EQ(first.build->box, 0);
    EXPECT_TRUE(hq.Building(kHqResultSlot));

    // A second paint in a row starts nothing more; the source slot is separate.
    EXPECT_FALSE(hq.CopyFor(result, 200, 150, result, source, noProxies).build);
    const HqChoice src = hq.CopyFor(source, 200, 150, result, source, noProxies);
    ASSERT_TRUE(src.build);
    EXPECT_EQ(src.build->slot, kHqSourceSlot);

    const SharedPicture built = Flat(200, 150);
    EXPECT_TRUE(hq.Land(*first.build, built));
    EXPECT_FALSE(hq.Building(kHqResultSlot));
    EXPECT_TRUE(hq.Building(kHqSourceSlot));
    const struct {
        int W, H;
        bool copy;
    } targets[] = {{200, 150, true}, {190, 140, true}, {182, 137, true}, {180, 150, false}, {201, 150, false}};
    for (const auto& t : targets) {
        HqCopies again = hq;
        const HqChoice c = again.CopyFor(result, t.W, t.H, result, source, noProxies);
        EXPECT_EQ(c.draw, t.copy ? built : result) << t.W << " x " << t.H;
        EXPECT_EQ(c.build.has_value(), !t.copy) << t.W << " x " << t.H;
    }
}

TEST(HqCopies, NoCopyIsWantedAtAboutOneToOneOrWhenClearlyMagnified) {
    const SharedPicture result = Flat(400, 300);
    HqCopies hq;
    for (int W : {400, 403, 521, 2000}) {
        const HqChoice c = hq.CopyFor(result, W, W * 3 / 4, result, result, ZoomProxies());
        EXPECT_EQ(c.draw, result) << W;
        EXPECT_FALSE(c.build) << W;
    }
    EXPECT_FALSE(hq.Building(kHqResultSlot));
    // Slightly magnified: a copy of the picture's own size with the magnification.
    const HqChoice c = hq.CopyFor(result, 480, 360, result, result, ZoomProxies());
    ASSERT_TRUE(c.build);
    EXPECT_EQ(QSize(c.build->width, c.build->height), QSize(400, 300));
    EXPECT_DOUBLE_EQ(c.build->box, 1.2);
    EXPECT_EQ(hq.CopyFor(nullptr, 100, 100, result, result, ZoomProxies()).draw, nullptr);
}

TEST(HqCopies, TheSourceSlotIsUsedOnlyForASourceThatIsNotTheResult) {
    const SharedPicture a = Flat(400, 300), b = Flat(400, 300);
    const struct {
        const char* name;
        SharedPicture picture, result, source;
        HqSlot slot;
    } cases[] = {
        {"result", a, a, b, kHqResultSlot},
        {"source", b, a, b, kHqSourceSlot},
        {"source that is the result", a, a, a, kHqResultSlot},
        {"no source", a, a, nullptr, kHqResultSlot},
    };
    for (const auto& c : cases) {
        HqCopies hq;
        const HqChoice choice = hq.CopyFor(c.picture, 100, 75, c.result, c.source, ZoomProxies());
        ASSERT_TRUE(choice.build) << c.name;
        EXPECT_EQ(choice.build->slot, c.slot) << c.name;
    }
}

TEST(HqCopies, MeanwhileTheZoomProxyIsDrawn) {
    const SharedPicture result = Flat(400, 300), proxy = Flat(100, 75);
    ZoomProxies proxies;
    proxies.Store(proxy, result, nullptr, nullptr, 1024);
    HqCopies hq;
    EXPECT_EQ(hq.CopyFor(result, 200, 150, result, nullptr, proxies).draw, proxy);
}

TEST(HqCopies, ACopyForAPictureNoLongerShownIsNeverDrawn) {
    const SharedPicture old = Flat(400, 300), now = Flat(400, 300);
    HqCopies hq;
    const HqChoice started = hq.CopyFor(old, 200, 150, old, old, ZoomProxies());
    ASSERT_TRUE(started.build);
    // The picture is replaced while the build runs: no second build for the busy slot.
    EXPECT_FALSE(hq.CopyFor(now, 200, 150, now, now, ZoomProxies()).build);
    const SharedPicture built = Flat(200, 150);
    EXPECT_TRUE(hq.Land(*started.build, built));
    EXPECT_EQ(hq.Owner(kHqResultSlot), old);
    const HqChoice next = hq.CopyFor(now, 200, 150, now, now, ZoomProxies());
    EXPECT_EQ(next.draw, now);
    ASSERT_TRUE(next.build);
    EXPECT_EQ(next.build->picture, now);
}

TEST(HqCopies, AFailedBuildFreesItsSlotAndClosingStopsStoresAndRepaints) {
    const SharedPicture result = Flat(400, 300);
    HqCopies hq;
    const HqChoice failed = hq.CopyFor(result, 200, 150, result, result, ZoomProxies());
    ASSERT_TRUE(failed.build);
    EXPECT_FALSE(hq.Land(*failed.build, nullptr));
    EXPECT_FALSE(hq.Building(kHqResultSlot));
    EXPECT_EQ(hq.Copy(kHqResultSlot), nullptr);

    const HqChoice late = hq.CopyFor(result, 200, 150, result, result, ZoomProxies());
    ASSERT_TRUE(late.build);
    hq.Close();
    EXPECT_FALSE(hq.Land(*late.build, Flat(200, 150)));
    EXPECT_FALSE(hq.Building(kHqResultSlot));
    EXPECT_EQ(hq.Copy(kHqResultSlot), nullptr);
}
