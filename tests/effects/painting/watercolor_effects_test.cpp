// The watercolour effects: Watercolor (300) and Watercolor 2 (301).
#include "effects/effect_test_pictures.h"
#include "effects/painting/edge_strokes.h"
#include "effects/painting/painting_effects.h"
#include "core/picture_repository.h"
#include "effects/painting/painting_support.h"
#include "effects/painting/similarity_smooth.h"
#include "effects/painting/watercolor_effect.h"
#include "engine/effect_context.h"
#include "engine/effect_dispatch.h"
#include "engine/effect_sync_run.h"
#include "engine/fake_host.h"
#include "gfx/exceptions.h"
#include "gfx/image.h"
#include "gfx/random.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <array>
#include <functional>
#include <set>

using namespace tq;
using tq::testing::FakeHost;
using tq::testing::Flat;
using tq::testing::Photo;

namespace {

uint32_t At(const QImage& img, int x, int y) { return ConstRow(img, y)[x]; }

SharedPicture Picture(int w, int h, const std::function<uint32_t(int, int)>& colour) {
    QImage img = MakeSurface(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) reinterpret_cast<uint32_t*>(img.scanLine(y))[x] = colour(x, y);
    return MakeImage(img);
}

// Through the engine's synchronous run, which seeds the run's generator.
QImage RunEffect(int effect, const SharedPicture& src, std::array<int, 5> p, bool preview = false) {
    QImage dest = MakeSurface(src->width(), src->height());
    ProcessEffectOnSurface(src, dest, effect, p[0], p[1], p[2], p[3], p[4], preview);
    return dest;
}

// The same fixed seed for every run of the scope.
struct FixedSeedScope {
    explicit FixedSeedScope(int seed) {
        SetFixedSeed(true, seed);
        ThreadEffectContext() = EffectContext();
    }
    ~FixedSeedScope() { SetFixedSeed(false, 0); }
};

// Opaque colours at the top, a semi-transparent ramp in the middle, a transparent
// hole in the lower part.
SharedPicture HoleAndRamp() {
    return Picture(90, 72, [](int x, int y) {
        const QRgb c = qRgb(30 + 2 * x, 200 - 2 * y, (x * y) % 200 + 20);
        if (y < 24) return static_cast<uint32_t>(c);
        if (y < 48) return static_cast<uint32_t>(qPremultiply(qRgba(qRed(c), qGreen(c), qBlue(c), (x * 255) / 89)));
        const bool hole = x > 20 && x < 70 && y > 52 && y < 68;
        return hole ? 0u : static_cast<uint32_t>(c);
    });
}

// 8 x 8 blocks of 16 pixels, each of its own colour; neighbouring blocks differ by
// far more than the 5 x 5 smoothing joins (35).
SharedPicture Blocks() {
    return Picture(128, 128, [](int x, int y) {
        const int bx = x / 16, by = y / 16;
        return static_cast<uint32_t>(qRgb(20 + 30 * bx, 20 + 30 * by, (bx + by) % 2 ? 60 : 160));
    });
}

int CountPixels(const QImage& img, const std::function<bool(uint32_t)>& pred) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += pred(At(img, x, y));
    return n;
}

} // namespace

// ---------------------------------------------------------------- 300

TEST(Watercolor, BothEffectsAreInTheTable) {
    EXPECT_EQ(FindEffectProc(300), &CentralSpokeEffect);
    EXPECT_EQ(FindEffectProc(301), &RegionGrowing);
}

TEST(Watercolor, SpokeColorDistance) {
    const struct {
        uint32_t a, b;
        int d;
    } cases[] = {
        {0xFF102030u, 0xFF102030u, 0},
        {0x05FFFFFFu, 0x00000000u, 0},    // both under alpha 10
        {0x09000000u, 0xFF000000u, 255},  // one under alpha 10
        // rmean 127: 639 * 65025 >> 8 = 162308, 4 * 65025 = 260100, 640 * 65025 >> 8 = 162562;
        // sqrt(584970) = 764.8 -> 765.
        {0xFF000000u, 0xFFFFFFFFu, 765},
        // rmean 75, d = 50 per channel: 5732 + 10000 + 6757 = 22489, sqrt -> 150;
        // times 1 + 0.5 * 127 / 255 = 1.249 -> 187.35 -> 187.
        {0xFF646464u, 0x80323232u, 187},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SpokeColorDistance(c.a, c.b), c.d) << std::hex << c.a << " " << c.b;
        EXPECT_EQ(SpokeColorDistance(c.b, c.a), c.d);
    }
}

TEST(Watercolor, ZeroOpacityAndNoEdgeStrokesPaintNothing) {
    FixedSeedScope seed(7);
    const QImage out = RunEffect(300, Photo("chelsea.png", 80), {30, 40, 40, 0, 0});
    EXPECT_EQ(CountPixels(out, [](uint32_t p) { return p != 0xFFFFFFFFu; }), 0);
}

TEST(Watercolor, AFixedSeedGivesTheSamePictureTwice) {
    const SharedPicture src = Photo("astronaut.png", 72);
    for (bool preview : {false, true}) {
        QImage first, second, other;
        {
            FixedSeedScope seed(1234);
            first = RunEffect(300, src, {5, 40, 40, 100, 20}, preview);
            second = RunEffect(300, src, {5, 40, 40, 100, 20}, preview);
        }
        {
            FixedSeedScope seed(99);
            other = RunEffect(300, src, {5, 40, 40, 100, 20}, preview);
        }
        EXPECT_EQ(first, second) << preview;
        EXPECT_NE(first, other) << preview;  // the seed does decide
        EXPECT_NE(first, *src);
    }
}

TEST(Watercolor, TransparentHoleAndRampGiveValidPixels) {
    FixedSeedScope seed(3);
    const SharedPicture src = HoleAndRamp();
    for (int p2 : {40, 90}) {
        const QImage out = RunEffect(300, src, {3, p2, 15, 100, 60});
        EXPECT_TRUE(IsValidPremultiplied(out)) << p2;
        EXPECT_GT(CountPixels(out, [](uint32_t p) { return PixA(p) == 255; }), 0);
    }
}

TEST(Watercolor, DegeneratePicturesEnd) {
    FixedSeedScope seed(5);
    const SharedPicture cases[] = {Flat(1, 1, qRgb(10, 20, 30)), Flat(1, 40, qRgb(10, 20, 30)),
                              Flat(40, 1, qRgb(10, 20, 30)), Flat(30, 30, qRgba(0, 0, 0, 0)),
                              Flat(30, 30, qRgb(90, 90, 90))};
    for (const SharedPicture& src : cases) {
        const QImage out = RunEffect(300, src, {0, 0, 100, 100, 100});
        EXPECT_TRUE(IsValidPremultiplied(out)) << src->width() << "x" << src->height();
    }
}

TEST(Watercolor, LayeredWithoutOpacityKeepsTheShownPictureUnderTheFinish) {
    // Erase background off: the washes are tried over the shown picture; with opacity
    // 0 none covers a pixel, so every one is rejected and only the finish (smoothing,
    // vibrance, light sharpening) changes the shown picture.
    FakeHost host;
    host.eraseBackground = false;
    const SharedPicture shown = Photo("coffee.png", 96);
    host.current = shown;
    FixedSeedScope seed(11);
    const QImage out = RunEffect(300, Photo("chelsea.png", 96), {2, 40, 40, 0, 0});

    QImage expected = MakeSurface(shown->width(), shown->height());
    CopyIntoSurface(expected, *shown);
    SimilaritySmoothSurface_MT(expected, nullptr, 5, 30, 3, false, 1.2f, 5.0f, 2, nullptr, 2);
    VibrancePop(MakeImage(expected.copy()), expected, 8, 5, 2, 40, 70, false);
    SharpenImage(nullptr, &expected, 10);
    EXPECT_EQ(out, expected);
}

TEST(Watercolor, ACancelledRunEndsWithoutDrawing) {
    FakeHost host;
    host.cancel = true;
    const SharedPicture src = Photo("chelsea.png", 40);
    QImage dest = MakeSurface(src->width(), src->height());
    EXPECT_THROW(CentralSpokeEffect(src, dest, 30, 40, 40, 100, 20, false), EAbort);
    EXPECT_EQ(CountPixels(dest, [](uint32_t p) { return p != 0; }), 0);
}

TEST(Watercolor, WashesAreFilledOnAGlobalPoolThread) {
    // Anti-aliased fills from a thread outside the global pool are each fanned out
    // over the pool by Qt; the washes of a run started on such a thread (as this
    // test's own) must be filled on a pool thread instead, in either mode.
    // A pool thread must be free for that (with none free the caller fills them
    // itself rather than wait): the pool gets room and is idle before each run, on
    // any number of processors.
    QThreadPool* pool = QThreadPool::globalInstance();
    ASSERT_FALSE(pool->contains(QThread::currentThread()));
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(std::max(threads, 4));
    for (bool erase : {true, false}) {
        SCOPED_TRACE(erase);
        pool->waitForDone();
        FakeHost host;
        host.eraseBackground = erase;
        host.current = Photo("coffee.png", 64);
        FixedSeedScope seed(21);
        std::atomic<int> fills{0}, onPool{0};  // washes over disjoint parts may be painted at once
        SetWatercolorFillProbe([&] {
            ++fills;
            onPool += QThreadPool::globalInstance()->contains(QThread::currentThread());
        });
        RunEffect(300, Photo("chelsea.png", 64), {1, 40, 40, 100, 0});
        SetWatercolorFillProbe({});
        EXPECT_GT(fills.load(), 100);
        EXPECT_EQ(onPool.load(), fills.load());
    }
    pool->setMaxThreadCount(threads);
}

// ---------------------------------------------------------------- 301

class Watercolor2 : public ::testing::Test {
protected:
    // No paper grain and no picture repository (which another suite of this binary may
    // have made): the runs here paint with neither.
    void SetUp() override {
        FreeRepository();
        LoadWatercolorTexturePixels(QImage());
    }
    void TearDown() override { LoadWatercolorTexturePixels(QImage()); }
};

TEST_F(Watercolor2, BrightnessFiftyAddsOneAndFortyNineTakesTwo) {
    // A flat picture becomes one region: its colour plus the tint (-8..15), then the
    // brightness shift round(2.55 * P3) - 127: +1 for 50 (127.5 -> 128), -2 for 49.
    const SharedPicture src = Flat(40, 40, qRgb(100, 100, 100));
    QImage at50, at49;
    {
        FixedSeedScope seed(21);
        at50 = RunEffect(301, src, {90, 20, 50, 0, 50});
    }
    {
        FixedSeedScope seed(21);
        at49 = RunEffect(301, src, {90, 20, 49, 0, 50});
    }
    const uint32_t p = At(at50, 0, 0);
    EXPECT_EQ(PixR(p), PixG(p));
    EXPECT_EQ(PixR(p), PixB(p));
    EXPECT_GE(PixR(p), 100 - 8 + 1);
    EXPECT_LE(PixR(p), 100 + 15 + 1);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            ASSERT_EQ(At(at50, x, y), p);
            ASSERT_EQ(At(at49, x, y), MakePix(255, PixR(p) - 3, PixG(p) - 3, PixB(p) - 3));
        }
}

TEST_F(Watercolor2, PixelsUnderHalfAlphaAreNeverPainted) {
    const SharedPicture src = Picture(40, 40, [](int x, int) {
        return x < 20 ? static_cast<uint32_t>(qPremultiply(qRgba(200, 50, 50, 127)))
                      : static_cast<uint32_t>(qRgb(50, 200, 50));
    });
    FixedSeedScope seed(4);
    const QImage out = RunEffect(301, src, {100, 20, 60, 20, 55});
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            if (x < 20) {
                ASSERT_EQ(At(out, x, y), 0u) << x << "," << y;  // the cleared, transparent canvas
            } else {
                ASSERT_EQ(PixA(At(out, x, y)), 255) << x << "," << y;
            }
        }
}

TEST_F(Watercolor2, TheDensityDecidesHowManyRegionsArePainted) {
    // Layered over a black picture, every painted region shows; the 16 x 16 blocks
    // grow into regions of exactly one block each (tolerance P2 = 0). MinArea is
    // 128 * 128 div 140 = 117 pixels; painting stops once painted div 117 exceeds
    // round(1.4 * P1): P1 = 0 after one block (256 div 117 = 2 > 0), P1 = 2 after two
    // (512 div 117 = 4 > 3); P1 = 100 (limit 140) never stops before every block is done.
    FakeHost host;
    host.eraseBackground = false;
    host.current = Flat(128, 128, qRgb(0, 0, 0));
    const struct {
        int p1, blocks;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {100, 64}};
    for (const auto& c : cases) {
        FixedSeedScope seed(8);
        const QImage out = RunEffect(301, Blocks(), {c.p1, 0, 50, 0, 50});
        EXPECT_EQ(CountPixels(out, [](uint32_t p) { return p != 0xFF000000u; }), 256 * c.blocks) << c.p1;
        // Painted blocks are whole and flat.
        for (int by = 0; by < 8; ++by)
            for (int bx = 0; bx < 8; ++bx) {
                const uint32_t first = At(out, 16 * bx, 16 * by);
                for (int y = 0; y < 16; ++y)
                    for (int x = 0; x < 16; ++x) ASSERT_EQ(At(out, 16 * bx + x, 16 * by + y), first);
            }
    }
}

TEST_F(Watercolor2, NearWhiteIsNeverASeed) {
    FakeHost host;
    host.eraseBackground = false;
    host.current = Flat(48, 48, qRgb(0, 0, 0));
    FixedSeedScope seed(2);
    const QImage out = RunEffect(301, Flat(48, 48, qRgb(250, 252, 255)), {100, 20, 60, 20, 55});
    EXPECT_EQ(CountPixels(out, [](uint32_t p) { return p != 0xFF000000u; }), 0);
}

TEST_F(Watercolor2, AFixedSeedGivesTheSamePictureTwiceWithPaperGrain) {
    QImage paper(64, 48, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) paper.setPixel(x, y, qRgb((x * 37 + y * 91) % 256, 0, 0));
    LoadWatercolorTexturePixels(paper);
    const SharedPicture src = Photo("coffee.png", 90);
    QImage first, second;
    {
        FixedSeedScope seed(31);
        first = RunEffect(301, src, {90, 20, 60, 20, 55});
        second = RunEffect(301, src, {90, 20, 60, 20, 55});
    }
    EXPECT_EQ(first, second);
    EXPECT_NE(first, *src);
}

TEST_F(Watercolor2, TransparentHoleAndRampGiveValidPixels) {
    QImage paper(32, 32, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) paper.setPixel(x, y, qRgb((x * y * 13) % 256, 0, 0));
    LoadWatercolorTexturePixels(paper);
    const SharedPicture src = HoleAndRamp();
    for (const std::array<int, 5>& p : {std::array<int, 5>{90, 20, 60, 20, 55}, std::array<int, 5>{100, 80, 100, 100, 100},
                                        std::array<int, 5>{0, 0, 0, 100, 0}}) {
        FixedSeedScope seed(6);
        const QImage out = RunEffect(301, src, p);
        EXPECT_TRUE(IsValidPremultiplied(out)) << p[0] << "," << p[1] << "," << p[2];
        EXPECT_EQ(At(out, 45, 60), 0u);  // inside the hole
    }
}

TEST_F(Watercolor2, DegeneratePicturesEnd) {
    FixedSeedScope seed(5);
    // Under 4 pixels in a direction the picture comes back unchanged.
    QImage small = MakeSurface(3, 30);
    RunEffect(301, Flat(3, 30, qRgb(10, 20, 30)), {90, 20, 60, 20, 55}).swap(small);
    EXPECT_EQ(CountPixels(small, [](uint32_t p) { return p != 0xFF0A141Eu; }), 0);
    for (const SharedPicture& src : {Flat(4, 4, qRgb(10, 20, 30)), Flat(30, 30, qRgba(0, 0, 0, 0)),
                                Flat(60, 4, qRgb(255, 255, 255)), Flat(30, 30, qRgb(90, 90, 90))}) {
        const QImage out = RunEffect(301, src, {100, 100, 100, 100, 100});
        EXPECT_TRUE(IsValidPremultiplied(out));
    }
}
