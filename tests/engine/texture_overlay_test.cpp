/*
 * Checks how a texture's luma table is built and how the texture is laid over a picture. Small
 * flat pictures are overlaid with stripes, a ramp or a single colour, and the result is compared
 * with the original or with itself one period further on. ApplyTexture replaces the handle it is
 * given, so some checks compare handles and others the pixels behind them.
 */
#include "engine/texture_overlay.h"
#include "fixture_rows.h"

#include "engine/picture_copy.h"
#include "gfx/random.h"

#include <gtest/gtest.h>

using namespace tq;

namespace {
SharedPicture Flat(int w, int h, QColor c) {
    QImage i = MakeSurface(w, h);
    i.fill(c);
    return MakeImage(i);
}
QImage Stripes(int w, int h) {
    QImage t(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) t.setPixel(x, y, (x % 2) ? 0xFFFFFFFFu : 0xFF000000u);
    return t;
}
} // namespace

TEST(TextureOverlay, LumaTableAndMean) {
    int mean = 0;
    QImage t(2, 1, QImage::Format_ARGB32);
    t.setPixel(0, 0, qRgb(255, 0, 0));
    t.setPixel(1, 0, qRgb(0, 0, 255));
    auto tab = BitmapToLumaArray(t, mean);
    ASSERT_EQ(tab.size(), 1u);
    EXPECT_EQ(tab[0][0], 76);  // Round(76.245)
    EXPECT_EQ(tab[0][1], 29);  // Round(29.07)
    // The two entries average 52.5, and the mean expected below is 52: the half is not rounded up.
    EXPECT_EQ(mean, 52);
    EXPECT_TRUE(BitmapToLumaArray(QImage(), mean).empty());
    // The mean is set even for a null picture, replacing the 52 left by the call above.
    EXPECT_EQ(mean, 128);
}

TEST(TextureOverlay, UniformTextureOrZeroStrengthChangesNothing) {
    SharedPicture img = Flat(20, 10, QColor(100, 150, 200));
    const SharedPicture orig = img;
    QImage uni(8, 8, QImage::Format_ARGB32);
    uni.fill(QColor(90, 90, 90));
    ApplyTexture(img, uni, 100, 1.0f);
    EXPECT_EQ(*img, *orig);
    SharedPicture img2 = orig;
    ApplyTexture(img2, Stripes(8, 8), 0, 1.0f);
    EXPECT_NE(img2, orig);  // a new picture...
    EXPECT_EQ(*img2, *orig);  // ...with the same pixels
}

TEST(TextureOverlay, TransparentPixelsUntouchedAndOutputValid) {
    QImage base = MakeSurface(16, 4);
    base.fill(QColor(40, 40, 40, 120));
    FixtureRow(base, 0)[0] = 0;
    SharedPicture img = MakeImage(base);
    ApplyTexture(img, Stripes(4, 4), 100, 1.0f);
    EXPECT_EQ(ConstRow(*img, 0)[0], 0u);
    // With alpha 120 no colour channel may exceed 120, so brightening by the white stripes must
    // stay within that.
    EXPECT_TRUE(IsValidPremultiplied(*img));
    EXPECT_EQ(img->size(), QSize(16, 4));
}

TEST(TextureOverlay, ScaleSetsThePeriod) {
    // A 100 x 100 vertical ramp at scale 0.5 repeats every 50 picture pixels.
    QImage ramp(100, 100, QImage::Format_ARGB32);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) ramp.setPixel(x, y, qRgb(x * 2, x * 2, x * 2));
    SharedPicture img = Flat(200, 4, QColor(128, 128, 128));
    SetRandSeed(1);
    ApplyTexture(img, ramp, 100, 0.5f);
    // The period is 100 * 0.5 = 50, and x stops at 149 because x + 50 is then 199, the last
    // column.
    for (int x = 0; x < 150; ++x) EXPECT_EQ(img->pixel(x, 1), img->pixel(x + 50, 1)) << x;
    // A scale so small that the period rounds to 0 gives a period of 1: uniform.
    SharedPicture tiny = Flat(10, 2, QColor(128, 128, 128));
    ApplyTexture(tiny, ramp, 100, 0.001f);
    EXPECT_EQ(tiny->pixel(0, 0), tiny->pixel(7, 1));
}

TEST(TextureOverlay, NoMemoryForTheNewPictureKeepsThePicture) {
    const SharedPicture orig = Flat(20, 10, QColor(100, 150, 200));
    SharedPicture img = orig;
    FailPictureCopiesForTesting(1);
    EXPECT_THROW(ApplyTexture(img, Stripes(8, 8), 100, 1.0f), std::bad_alloc);
    // EXPECT_THROW does not end the test when it fails, so this reset is still reached and later
    // tests can copy pictures.
    FailPictureCopiesForTesting(0);
    // Compares the handles: the caller keeps the very same picture, not an equal copy.
    EXPECT_EQ(img, orig);
}

TEST(TextureOverlay, AScaleOfZeroOrBelowChangesNothing) {
    // Such a scale would divide by zero and index outside the luma table.
    for (const float scale : {0.0f, -1.0f}) {
        const SharedPicture orig = Flat(20, 10, QColor(100, 150, 200));
        SharedPicture img = orig;
        ApplyTexture(img, Stripes(8, 8), 100, scale);
        ASSERT_TRUE(img);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x) ASSERT_EQ(img->pixel(x, y), orig->pixel(x, y)) << scale;
    }
}
