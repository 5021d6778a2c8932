#include "gfx/blend.h"
#include "fixture_rows.h"
#include "gfx/image.h"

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

TEST(Blend, ModulateAndTransparentAreas) {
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
    ApplyColorMatrix(img, {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0});
    EXPECT_NEAR(PixR(ConstRow(img, 0)[0]), PixR(before), 1);
    ApplyColorMatrix(img, {.3f, .59f, .11f, 0, 0, .3f, .59f, .11f, 0, 0, .3f, .59f, .11f, 0, 0, 0, 0, 0, 1, 0});
    const uint32_t g = ConstRow(img, 0)[0];
    EXPECT_EQ(PixR(g), PixG(g));
    EXPECT_TRUE(IsValidPremultiplied(img));
}

TEST(Blend, ConvolveIdentityAndEdgeDetect) {
    QImage img = MakeSurface(5, 5);
    img.fill(QColor(60, 70, 80));
    QImage same = Convolve3x3(img, {0, 0, 0, 0, 1, 0, 0, 0, 0});
    EXPECT_EQ(same, img);
    QImage edges = Convolve3x3(img, {-1, -1, -1, -1, 8, -1, -1, -1, -1}, 1.0f, 0.0f, false);
    EXPECT_EQ(PixR(ConstRow(edges, 2)[2]), 0);
    EXPECT_EQ(PixA(ConstRow(edges, 2)[2]), 255);
}
