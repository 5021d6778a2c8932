/*
 * Checks blend modes, colour matrices, 3x3 convolution and the transformed draw on small
 * premultiplied surfaces. BlendImage, ApplyColorMatrix and DrawImageTransformed change their first
 * argument in place, so a test prepares the destination, makes the call and reads it back;
 * Convolve3x3 returns a new picture. Expected pixels come from hand arithmetic, except for the
 * convolution with alpha, where PlainConvolveWithAlpha repeats the float steps and both must agree
 * exactly. The tests share no state.
 */
#include "gfx/blend.h"
#include "fixture_rows.h"
#include "gfx/image.h"
#include "gfx/resample.h"

#include <QTransform>
#include <functional>

#include <gtest/gtest.h>

using namespace tq;

TEST(Blend, ColorTakesHueOfSourceAndLightnessOfDestination) {
    QImage dst = MakeSurface(2, 1);
    dst.fill(QColor(128, 128, 128));
    QImage src = MakeSurface(2, 1);
    src.fill(QColor(255, 0, 0));
    BlendImage(dst, src, QPoint(0, 0), BlendMode::Color);
    const uint32_t p = ConstRow(dst, 0)[0];
    EXPECT_GT(PixR(p), PixG(p));
    EXPECT_EQ(PixG(p), PixB(p));
    const double lum = 0.3 * PixR(p) + 0.59 * PixG(p) + 0.11 * PixB(p);
    // Red has luminosity 76.5, so raising it to 128 gives (306.5, 51.5, 51.5). Clipping back into
    // range keeps the luminosity and leaves about (255, 74, 74), hence 128 within the error of
    // byte rounding.
    EXPECT_NEAR(lum, 128, 2);
    // A grey source over a colour keeps the destination's luminosity, drops its hue.
    QImage d2 = MakeSurface(1, 1);
    d2.fill(QColor(200, 50, 50));
    QImage grey = MakeSurface(1, 1);
    grey.fill(QColor(100, 100, 100));
    BlendImage(d2, grey, QPoint(0, 0), BlendMode::Color);
    const uint32_t q = ConstRow(d2, 0)[0];
    EXPECT_EQ(PixR(q), PixG(q));
    EXPECT_EQ(PixG(q), PixB(q));
}

// Expected pixels worked out by hand from the W3C formulas (Lum = .3R + .59G + .11B,
// ClipColor, SetLum, SetSat; result = (1 - Sa) D + (1 - Da) S + Sa Da B), rounded
// to bytes. Colours are given straight (un-premultiplied); the result is compared
// premultiplied, within one step of float rounding.
TEST(Blend, NonSeparableModesMatchTheFormulas) {
    // The saturation row shows ClipColor at the low end: stretching (200, 100, 50) to saturation
    // 255 gives (255, 85, 0), shifting to luminosity 124.5 gives (252.9, 82.9, -2.2), and pulling
    // the negative blue up to 0 leaves (251, 84, 0).
    struct Case {
        BlendMode mode;
        uint32_t src, dst;  // straight 0xAARRGGBB
        float opacity;
        uint32_t expected;  // premultiplied
    } cases[] = {
        {BlendMode::Color, 0xFFFF0000u, 0xFF808080u, 1.0f, MakePix(255, 255, 74, 74)},
        {BlendMode::Color, 0xFF646464u, MakePix(255, 200, 50, 50), 1.0f, MakePix(255, 95, 95, 95)},
        {BlendMode::Hue, 0xFF0000FFu, MakePix(255, 200, 50, 50), 1.0f, MakePix(255, 78, 78, 228)},
        {BlendMode::Saturation, 0xFF0000FFu, MakePix(255, 200, 100, 50), 1.0f, MakePix(255, 251, 84, 0)},
        {BlendMode::Luminosity, MakePix(255, 30, 30, 30), MakePix(255, 200, 100, 50), 1.0f, MakePix(255, 60, 20, 0)},
        {BlendMode::Luminosity, MakePix(255, 230, 230, 230), MakePix(255, 200, 100, 50), 0.5f,
         MakePix(255, 227, 161, 128)},
        {BlendMode::Color, 0xFFFF0000u, MakePix(128, 128, 128, 128), 1.0f, MakePix(255, 255, 37, 37)},
    };
    // In the last row the destination is half transparent, so the plain source fills the missing
    // share: green is .498 * 0 + .502 * 74 = 37. At opacity 0.5 over an opaque destination the
    // result lies halfway, for red (200 + 255) / 2 = 227.5.
    for (const Case& c : cases) {
        QImage dst = MakeSurface(1, 1);
        FixtureRow(dst, 0)[0] = Premultiply(c.dst);
        QImage src = MakeSurface(1, 1);
        FixtureRow(src, 0)[0] = Premultiply(c.src);
        BlendImage(dst, src, QPoint(0, 0), c.mode, c.opacity);
        const uint32_t got = ConstRow(dst, 0)[0];
        SCOPED_TRACE(::testing::Message() << "mode " << int(c.mode) << " src " << std::hex << c.src << " dst " << c.dst);
        EXPECT_NEAR(PixA(got), PixA(c.expected), 1);
        EXPECT_NEAR(PixR(got), PixR(c.expected), 1);
        EXPECT_NEAR(PixG(got), PixG(c.expected), 1);
        EXPECT_NEAR(PixB(got), PixB(c.expected), 1);
    }
}

// Only the overlap is touched, and a source placed partly outside lands where `at` says.
TEST(Blend, PlacementClipsToTheDestination) {
    QImage dst = MakeSurface(3, 2);
    dst.fill(QColor(200, 100, 50));
    QImage src = MakeSurface(2, 2);
    src.fill(QColor(30, 30, 30));
    // The source covers columns 2 to 3 and rows 1 to 2, so it shares just the pixel (2, 1) with
    // the 3x2 destination; the other five must keep their colour.
    BlendImage(dst, src, QPoint(2, 1), BlendMode::Luminosity);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const uint32_t expected = (x == 2 && y == 1) ? MakePix(255, 60, 20, 0) : MakePix(255, 200, 100, 50);
            const uint32_t got = ConstRow(dst, y)[x];
            EXPECT_NEAR(PixR(got), PixR(expected), 1) << x << "," << y;
            EXPECT_NEAR(PixG(got), PixG(expected), 1) << x << "," << y;
            EXPECT_NEAR(PixB(got), PixB(expected), 1) << x << "," << y;
        }
}

TEST(Blend, ModulateAndTransparentAreas) {
    // The second destination pixel stays as MakeSurface made it, and the last check relies on that
    // being transparent: an opaque source must not show through there.
    QImage dst = MakeSurface(2, 1);
    FixtureRow(dst, 0)[0] = 0xFFFFFFFFu;
    QImage src = MakeSurface(2, 1);
    FixtureRow(src, 0)[0] = MakePix(255, 128, 64, 0);
    FixtureRow(src, 0)[1] = MakePix(255, 10, 10, 10);
    BlendImage(dst, src, QPoint(0, 0), BlendMode::Modulate);
    EXPECT_EQ(ConstRow(dst, 0)[0], MakePix(255, 128, 64, 0));
    EXPECT_EQ(ConstRow(dst, 0)[1], 0u);  // transparent destination stays transparent
}

TEST(Blend, ColorMatrixIdentityAndGreyscale) {
    QImage img = MakeSurface(1, 1);
    img.fill(QColor(200, 100, 50, 128));
    const uint32_t before = ConstRow(img, 0)[0];
    // Four rows of five: each gives one output channel from red, green, blue, alpha and a
    // constant. The identity is checked within one step because the pixel goes to straight colour
    // and back.
    ApplyColorMatrix(img, {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0});
    EXPECT_NEAR(PixR(ConstRow(img, 0)[0]), PixR(before), 1);
    ApplyColorMatrix(img, {.3f, .59f, .11f, 0, 0, .3f, .59f, .11f, 0, 0, .3f, .59f, .11f, 0, 0, 0, 0, 0, 1, 0});
    const uint32_t g = ConstRow(img, 0)[0];
    // Straight colour about (199, 100, 50) after the round trip: grey
    // .3 * 199 + .59 * 100 + .11 * 50 = 124.2, premultiplied by 128 / 255: 62.
    EXPECT_EQ(PixA(g), 128);
    EXPECT_NEAR(PixR(g), 62, 1);
    EXPECT_EQ(PixR(g), PixG(g));
    EXPECT_EQ(PixG(g), PixB(g));
}

TEST(Blend, ConvolveIdentityAndEdgeDetect) {
    QImage img = MakeSurface(5, 5);
    img.fill(QColor(60, 70, 80));
    QImage same = Convolve3x3(img, {0, 0, 0, 0, 1, 0, 0, 0, 0});
    EXPECT_EQ(same, img);
    // The weights add up to 8 - 8 = 0, so a flat picture turns black. The last argument leaves
    // alpha out of the convolution; convolved with this kernel it would drop to 0 as well instead
    // of staying 255.
    QImage edges = Convolve3x3(img, {-1, -1, -1, -1, 8, -1, -1, -1, -1}, 1.0f, 0.0f, false);
    EXPECT_EQ(PixR(ConstRow(edges, 2)[2]), 0);
    EXPECT_EQ(PixA(ConstRow(edges, 2)[2]), 255);
}

// The toolkit's band loops write into a surface that a picture may still share (the
// display holds a snapshot): the surface gets its own pixels once, before the band
// threads start, and the picture keeps the old ones.
TEST(Blend, BandLoopsOnASurfaceSharedWithAPictureLeaveThePictureAlone) {
    QImage grey = MakeSurface(8, 8);
    grey.fill(QColor(30, 30, 30));
    QImage wideGrey = MakeSurface(300, 200);
    wideGrey.fill(QColor(30, 30, 30));
    const std::function<void(QImage&)> writers[] = {
        [&](QImage& s) { BlendImage(s, wideGrey, QPoint(0, 0), BlendMode::Luminosity); },
        [](QImage& s) {
            ApplyColorMatrix(s, {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0});  // white
        },
        [&](QImage& s) { DrawImageTransformed(s, grey, QTransform::fromScale(40, 30), ResampleFilter::Bilinear); },
    };
    // Ten rounds for each writer, since a clash between threads need not show up in a single run.
    // The 8x8 grey scaled by 40 and 30 spans 320x240, so it too covers the pixel probed at (250,
    // 150).
    for (int i = 0; i < 3; ++i) {
        for (int round = 0; round < 10; ++round) {
            QImage surface = MakeSurface(300, 200);
            surface.fill(QColor(200, 100, 50));
            const SharedPicture shown = MakeImage(surface);
            writers[i](surface);
            // Without this probe a writer that did nothing would pass, as the picture would keep
            // its colour anyway.
            EXPECT_NE(ConstRow(surface, 150)[250], MakePix(255, 200, 100, 50)) << "writer " << i;
            for (int y = 0; y < 200; y += 7)
                for (int x = 0; x < 300; x += 7)
                    ASSERT_EQ(ConstRow(*shown, y)[x], MakePix(255, 200, 100, 50)) << "writer " << i;
        }
    }
}

// The plain per-pixel form of the convolution with alpha convolved: every tap
// clamped to the picture, summed row by row, then scaled, clamped and rounded.
static QImage PlainConvolveWithAlpha(const QImage& src, const std::array<float, 9>& k, float gain, float bias) {
    const int w = src.width(), h = src.height();
    QImage dst(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float acc[4] = {};
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i) {
                    const QRgb p = reinterpret_cast<const QRgb*>(src.constScanLine(std::clamp(y + j, 0, h - 1)))[std::clamp(x + i, 0, w - 1)];
                    // Weights run row by row from the top left, so k[4] is the pixel itself and
                    // k[1] the one above; the kernel is not flipped.
                    const float kk = k[(j + 1) * 3 + (i + 1)];
                    acc[0] += kk * qRed(p);
                    acc[1] += kk * qGreen(p);
                    acc[2] += kk * qBlue(p);
                    acc[3] += kk * qAlpha(p);
                }
            int v[4];
            for (int c = 0; c < 4; ++c) {
                // Dividing by 255 here and multiplying again below does not always cancel in
                // float, and the comparison with Convolve3x3 is exact, so both steps have to stay.
                // The bias is a fraction of full scale: 0.02 adds 5.1.
                const float n = std::clamp(gain * acc[c] + bias * 255.0f, 0.0f, 255.0f) / 255.0f;
                v[c] = int(std::clamp(std::nearbyint(n * 255.0f), 0.0f, 255.0f));
            }
            // Negative weights can push a colour above alpha, which no premultiplied pixel may
            // have, so colour is cut to alpha.
            for (int c = 0; c < 3; ++c) v[c] = std::min(v[c], v[3]);
            reinterpret_cast<QRgb*>(dst.scanLine(y))[x] = qRgba(v[0], v[1], v[2], v[3]);
        }
    return dst;
}

TEST(Blend, ConvolveWithAlphaMatchesThePlainForm) {
    QImage img(37, 23, QImage::Format_ARGB32_Premultiplied);
    uint32_t seed = 12345;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            // Unsigned wraparound gives the same picture on each run. The first five columns are
            // opaque and the rest vary in alpha.
            seed = seed * 1664525u + 1013904223u;
            const int a = (seed >> 24) & 255;
            reinterpret_cast<QRgb*>(img.scanLine(y))[x] =
                qPremultiply(qRgba((seed >> 16) & 255, (seed >> 8) & 255, seed & 255, x < 5 ? 255 : a));
        }
    // The first kernel sums to 1 and sharpens. The second is lopsided, so a mirrored kernel would
    // show, and sums to 1.57, which gain 1.3 lifts to 2.04, clipping bright pixels. The third
    // averages and subtracts 25.5, sending low alpha to 0.
    struct Case {
        std::array<float, 9> k;
        float gain, bias;
    } cases[] = {
        {{0, -0.4f, 0, -0.4f, 2.6f, -0.4f, 0, -0.4f, 0}, 1.0f, 0.0f},
        {{0.1f, 0.2f, 0.05f, -0.3f, 1.1f, 0.3f, 0.07f, -0.15f, 0.2f}, 1.3f, 0.02f},
        {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 1.0f / 9, -0.1f},
    };
    for (const Case& c : cases) {
        const QImage fast = Convolve3x3(img, c.k, c.gain, c.bias, true);
        const QImage plain = PlainConvolveWithAlpha(img, c.k, c.gain, c.bias);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                ASSERT_EQ(fast.pixel(x, y), plain.pixel(x, y)) << x << "," << y << " gain " << c.gain;
    }
    // A single column and a single row reach their edges on both sides.
    for (const QSize size : {QSize(1, 9), QSize(9, 1)}) {
        // In the 1x9 column the taps to the left and right both clamp back onto the column itself;
        // in the 9x1 row those above and below do.
        const QImage part = img.copy(QRect(QPoint(3, 3), size));
        EXPECT_EQ(Convolve3x3(part, cases[1].k, 1.3f, 0.02f, true), PlainConvolveWithAlpha(part, cases[1].k, 1.3f, 0.02f));
    }
}
