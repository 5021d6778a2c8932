// Effect 307, Stochastic painting.
#include "brush_painting_test_support.h"
#include "core/picture_repository.h"
#include "effects/effect_test_pictures.h"
#include "effects/painting/painting_effects.h"
#include "effects/painting/stochastic_painting_effect.h"
#include "engine/effect_context.h"
#include "engine/effect_sync_run.h"
#include "engine/fake_host.h"
#include "gfx/exceptions.h"
#include "gfx/image.h"

#include <gtest/gtest.h>

#include <array>

using namespace tq;
using tq::testing::CountNot;
using tq::testing::FakeHost;
using tq::testing::FixedSeedScope;
using tq::testing::Flat;
using tq::testing::Photo;
using tq::testing::RunEffect;

// The size limits are twice the first two parameters, put in order and held in range: 10 and 50
// give 20 and 100, 60 and 20 give 40 and 120, and 200 stops at 250. The third parameter sets the
// density, which in these rows is 5 + 1.5 times it, so 20 gives 35. The last sets the stroke alpha
// as a percentage of 255, so 90 gives 229.5, rounded to 230.
TEST(StochasticPainting, SettingsFromTheParameters) {
    struct Case {
        std::array<int, 5> p;
        int minSize, maxSize, alpha, step, variants;
        int64_t strokes;  // on 400 x 300 = 120000 pixels: density x 300
    } cases[] = {
        {{10, 50, 20, 50, 90}, 20, 100, 230, 5, 6, 10500},   // density 35
        {{60, 20, 20, 50, 90}, 40, 120, 230, 5, 6, 10500},   // sizes swapped
        {{0, 0, 0, 0, 0}, 5, 10, 20, 10, 1, 1500},           // precision 1; alpha at least 20
        {{1, 200, 0, 100, 100}, 5, 250, 255, 1, 11, 1125},   // three quarters of density 5
        {{10, 50, 61, 100, 50}, 20, 100, 128, 2, 5, 21712},  // density 96.5 x 0.75 = 72.375: 21712.5, to even
        {{10, 50, 86, 100, 50}, 20, 100, 128, 3, 2, 0},
    };
    for (const Case& c : cases) {
        const StochasticSettings s = StochasticSettingsFor(c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], 400, 300);
        const std::string tag = std::to_string(c.p[0]) + "," + std::to_string(c.p[2]) + "," + std::to_string(c.p[3]);
        EXPECT_EQ(s.minSize, c.minSize) << tag;
        EXPECT_EQ(s.maxSize, c.maxSize) << tag;
        EXPECT_EQ(s.strokeAlpha, c.alpha) << tag;
        EXPECT_EQ(s.scoringStep, c.step) << tag;
        EXPECT_EQ(s.variants, c.variants) << tag;
        // A row with 0 strokes leaves the count unchecked, as the last one does, so an expected
        // count of zero needs its own check outside the table.
        if (c.strokes) {
            EXPECT_EQ(s.strokeCount, c.strokes) << tag;
        }
    }
    // Fewer than 400 pixels: no strokes.
    EXPECT_EQ(StochasticSettingsFor(10, 50, 100, 50, 90, 19, 21).strokeCount, 0);
}

// Widths above 256 are scaled down to 256 and the height with them, rounded to nearest: 3 * 256 /
// 1024 = 0.75 gives 1, but 9 * 256 / 5120 = 0.45 gives 0. A picture of 100 x 37 is not enlarged.
TEST(StochasticPainting, OrientationMapHeight) {
    EXPECT_EQ(StochasticMapHeight(512, 512), 256);
    EXPECT_EQ(StochasticMapHeight(100, 37), 37);
    EXPECT_EQ(StochasticMapHeight(1024, 3), 1);    // 0.75
    EXPECT_EQ(StochasticMapHeight(5120, 9), 0);    // 0.45
}

TEST(StochasticPainting, AFlatMapOfHeightZeroStillPaints) {
    CreateRepository();
    FixedSeedScope seed(2);
    // 5 * 256 / 3000 is about 0.43, so the orientation map has no rows, while the 15000 pixels are
    // well over the 400 needed for strokes.
    const SharedPicture src = Flat(3000, 5, qRgb(200, 40, 40));
    const QImage out = RunEffect(307, src, {3, 3, 100, 50, 100});
    EXPECT_TRUE(IsValidPremultiplied(out));
    EXPECT_GT(CountNot(out, 0xFFFFFFFFu), 0);
}

// 19 x 21 is 399 pixels, one short of the first size that gets strokes.
TEST(StochasticPainting, UnderFourHundredPixelsThePictureComesBackUnchanged) {
    CreateRepository();
    FixedSeedScope seed(2);
    const QImage out = RunEffect(307, Flat(19, 21, qRgb(10, 20, 30)), {10, 50, 100, 50, 90});
    EXPECT_EQ(CountNot(out, 0xFF0A141Eu), 0);  // not the white start canvas
}

TEST(StochasticPainting, AFixedSeedRepeatsAndTheSeedDecides) {
    CreateRepository();
    const SharedPicture src = Photo("coffee.png", 160);
    for (bool preview : {false, true}) {
        QImage first, second, other;
        {
            // Both runs share one scope, so the second must start the random sequence afresh and
            // not carry on where the first stopped.
            FixedSeedScope seed(5);
            first = RunEffect(307, src, {5, 20, 30, 50, 90}, preview);
            second = RunEffect(307, src, {5, 20, 30, 50, 90}, preview);
        }
        {
            FixedSeedScope seed(6);
            other = RunEffect(307, src, {5, 20, 30, 50, 90}, preview);
        }
        EXPECT_EQ(first, second) << preview;
        EXPECT_NE(first, other) << preview;
        EXPECT_TRUE(IsValidPremultiplied(first));
        // Two blank canvases would also be equal, so over half of the pixels must have left white.
        EXPECT_GT(CountNot(first, 0xFFFFFFFFu), src->width() * src->height() / 2) << preview;
    }
}

TEST(StochasticPainting, TransparentPixelsAreNeverPainted) {
    // Erase background with a transparent hole: the ground is white in the picture's
    // shape and transparent in the hole, and no stroke centre or score lies there;
    // strokes from the edge may reach in, but its middle stays clear.
    CreateRepository();
    FakeHost host;
    host.eraseBackground = true;
    QImage img = MakeSurface(120, 120);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x) {
            // The hole covers columns and rows 31 to 89. The square checked below, 50 to 69, lies
            // 20 pixels or more from the nearest opaque pixel, far beyond the reach of strokes
            // with size parameters 2 and 4.
            const bool hole = std::abs(x - 60) < 30 && std::abs(y - 60) < 30;
            reinterpret_cast<uint32_t*>(img.scanLine(y))[x] = hole ? 0u : qRgb(20 + x, 80, 200 - y);
        }
    const SharedPicture src = MakeImage(img);
    host.source = src;
    host.current = src;
    FixedSeedScope seed(9);
    const QImage out = RunEffect(307, src, {2, 4, 50, 50, 100});
    EXPECT_TRUE(IsValidPremultiplied(out));
    for (int y = 50; y < 70; ++y)
        for (int x = 50; x < 70; ++x) ASSERT_EQ(ConstRow(out, y)[x], 0u) << x << "," << y;
    EXPECT_GT(CountNot(out, 0xFFFFFFFFu), 0);
}

TEST(StochasticPainting, ACancelledRunEndsWithTheSilentAbort) {
    CreateRepository();
    FakeHost host;
    // Set before the call, so the run finds the cancel already asked for.
    host.cancel = true;
    const SharedPicture src = Photo("coffee.png", 100);
    QImage dest = MakeSurface(src->width(), src->height());
    // The effect is called directly, so the exception itself reaches the test.
    EXPECT_THROW(StochasticPainting(src, dest, 10, 50, 20, 50, 90, false), EAbort);
}
