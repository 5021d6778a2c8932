// Effect 302, Oil pastel.
#include "brush_painting_test_support.h"
#include "core/picture_repository.h"
#include "effects/effect_test_pictures.h"
#include "effects/painting/oil_pastel_effect.h"
#include "effects/painting/painting_effects.h"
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

namespace {

// Compares whole 32-bit pixels, alpha included, so a difference of one in a single channel counts.
// The loops run over the size of a, so b must be at least as large.
int CountDiffering(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += ConstRow(a, y)[x] != ConstRow(b, y)[x];
    return n;
}

} // namespace

// The sizes fit 4 x P + 3: P1 = 10 gives 43 and P2 = 70 gives 283. When P1 is not below P2, P2 - 5
// takes its place, so 60, 20 becomes 15, 20 and gives 63 and 83. base fits 25 x P3, with P3 at
// least 1.
TEST(OilPastel, SettingsFromTheParameters) {
    struct Case {
        std::array<int, 5> p;
        int base, minSize, maxSize, rounds;
        double opacity;
    } cases[] = {
        {{10, 70, 30, 30, 100}, 750, 43, 283, 30, 1.0},
        {{60, 20, 30, 30, 100}, 750, 63, 83, 30, 1.0},   // P1 >= P2: P1 = 15
        {{20, 20, 0, 0, 5}, 25, 63, 83, 1, 0.1},         // equal sizes; quality and rounds at least 1; opacity 0.1
        {{4, 4, 1, 1, 50}, 25, 3, 19, 1, 0.5},           // P2 - 5 below 0 gives 0
    };
    for (const Case& c : cases) {
        const OilPastelSettings s = OilPastelSettingsFor(c.p[0], c.p[1], c.p[2], c.p[3], c.p[4]);
        EXPECT_EQ(s.base, c.base) << c.p[0] << "," << c.p[1];
        EXPECT_EQ(s.minSize, c.minSize) << c.p[0] << "," << c.p[1];
        EXPECT_EQ(s.maxSize, c.maxSize) << c.p[0] << "," << c.p[1];
        EXPECT_EQ(s.rounds, c.rounds) << c.p[0] << "," << c.p[1];
        EXPECT_DOUBLE_EQ(s.opacity, c.opacity) << c.p[0] << "," << c.p[1];
    }
}

TEST(OilPastel, BrushSizeBoundsAndTheUpperOneWinsWhenTheyCross) {
    EXPECT_EQ(OilPastelClampSize(10, 43, 400, 300), 43);
    // Half the shorter side, 300 / 2, is the upper bound.
    EXPECT_EQ(OilPastelClampSize(200, 43, 400, 300), 150);
    EXPECT_EQ(OilPastelClampSize(90, 43, 400, 300), 90);
    // MinSize 403 above half the shorter side (60): the half side.
    EXPECT_EQ(OilPastelClampSize(10, 403, 400, 120), 60);
    // Too large for either bound, and again the half side of 60 comes out, not the minimum of 403.
    EXPECT_EQ(OilPastelClampSize(500, 403, 400, 120), 60);
}

TEST(OilPastel, PicturesUnder100PixelsComeBackUnpainted) {
    // Too small to paint: the picture itself, not an empty (transparent) result.
    CreateRepository();
    FixedSeedScope seed(4);
    for (const QSize size : {QSize(99, 300), QSize(300, 99)}) {
        const SharedPicture src = Flat(size.width(), size.height(), qRgb(200, 30, 30));
        QImage dest = MakeSurface(size.width(), size.height());
        // A half-transparent colour unlike the source, so a run that left dest alone or merely
        // cleared it would be caught.
        dest.fill(0x80402010u);
        NewRandomStrokes_BestOfN(src, dest, 10, 70, 30, 30, 100, false);
        EXPECT_EQ(CountDiffering(dest, *src), 0);
    }
}

TEST(OilPastel, PaintsTheSourceColoursAndAFixedSeedRepeats) {
    CreateRepository();
    const SharedPicture src = Photo("chelsea.png", 160);
    // Both kinds of run are checked, as they start from different grounds: transparent for a
    // preview, white for a full run.
    for (bool preview : {false, true}) {
        QImage first, second, other;
        {
            FixedSeedScope seed(21);
            first = RunEffect(302, src, {20, 40, 4, 30, 100}, preview);
            // Same scope, second run: it has to begin from the seed again and not from where the
            // first run stopped.
            second = RunEffect(302, src, {20, 40, 4, 30, 100}, preview);
        }
        {
            FixedSeedScope seed(22);
            other = RunEffect(302, src, {20, 40, 4, 30, 100}, preview);
        }
        EXPECT_EQ(first, second) << preview;
        EXPECT_NE(first, other) << preview;
        EXPECT_TRUE(IsValidPremultiplied(first));
        // The ground is covered: most pixels are neither white nor transparent, and the
        // painting is far closer to the source than an empty ground is.
        int64_t dPaint = 0, dEmpty = 0;
        for (int y = 0; y < src->height(); ++y)
            for (int x = 0; x < src->width(); ++x) {
                const uint32_t s = ConstRow(*src, y)[x], p = ConstRow(first, y)[x];
                auto d = [](uint32_t a, uint32_t b) {
                    // The casts to int come before the subtraction so that a difference can go
                    // below zero. Alpha is left out of the distance.
                    return std::abs(int(PixR(a)) - int(PixR(b))) + std::abs(int(PixG(a)) - int(PixG(b))) +
                           std::abs(int(PixB(a)) - int(PixB(b)));
                };
                dPaint += d(s, p);
                dEmpty += d(s, preview ? 0u : 0xFFFFFFFFu);
            }
        // The painting's distance must be under a third of the empty ground's; a few stray strokes
        // would not bring it that low.
        EXPECT_LT(dPaint * 3, dEmpty) << preview;
    }
}

TEST(OilPastel, ACancelledRunEndsWithTheSilentAbort) {
    CreateRepository();
    FakeHost host;
    host.cancel = true;
    const SharedPicture src = Photo("chelsea.png", 160);
    QImage dest = MakeSurface(src->width(), src->height());
    // A full run on this thread, whatever an earlier preview run left in its context.
    ThreadEffectContext() = EffectContext{};
    // Cancelling leaves this effect by an exception, so code that calls it directly has to expect
    // EAbort.
    EXPECT_THROW(NewRandomStrokes_BestOfN(src, dest, 10, 70, 30, 30, 100, false), EAbort);
}

TEST(OilPastel, TransparentPartsGiveValidPixels) {
    CreateRepository();
    FixedSeedScope seed(8);
    QImage img = MakeSurface(140, 120);
    // The upper half has alpha 2 * x, from clear at the left to 254 at x = 127; qRgba keeps the
    // low eight bits, so it starts again from 0 at x = 128. qPremultiply keeps the channels within
    // alpha, so the input itself is valid. The lower half is opaque.
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 140; ++x)
            reinterpret_cast<uint32_t*>(img.scanLine(y))[x] =
                y < 60 ? qPremultiply(qRgba(200, 40 + x, 90, 2 * x)) : qRgb(20, 200 - y, 2 * x);
    // Both sides are over 100 pixels, so the picture is really painted and not just handed back.
    const QImage out = RunEffect(302, MakeImage(img), {10, 30, 5, 30, 100});
    EXPECT_TRUE(IsValidPremultiplied(out));
}
