#include "engine/auto_enhance.h"
#include "fixture_rows.h"

#include <gtest/gtest.h>

#include <QColor>

#include <cmath>
#include <vector>

using namespace tq;

namespace {

SharedPicture Flat(int w, int h, QColor c) {
    Surface s = MakeSurface(w, h);
    s.fill(c);
    return MakeImage(s);
}

uint32_t At(const SharedPicture& img, int x, int y) { return ConstRow(*img, y)[x]; }

int Luma(uint32_t p) { return static_cast<int>(std::nearbyint(0.587 * PixG(p) + 0.299 * PixR(p) + 0.114 * PixB(p))); }

double MeanLuma(const SharedPicture& img) {
    double sum = 0;
    for (int y = 0; y < img->height(); ++y)
        for (int x = 0; x < img->width(); ++x) sum += Luma(At(img, x, y));
    return sum / (double(img->width()) * img->height());
}

double LumaStdDev(const SharedPicture& img, QRect r) {
    double s = 0, s2 = 0;
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const double v = Luma(At(img, x, y));
            s += v, s2 += v * v, ++n;
        }
    const double m = s / n;
    return std::sqrt(std::max(0.0, s2 / n - m * m));
}

// A deterministic opaque picture with texture, gradients and colour.
SharedPicture Busy(int w, int h, int lo, int hi) {
    Surface s = MakeSurface(w, h);
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 134775813u + 1;
            const int noise = static_cast<int>(seed >> 28) - 8;
            const int base = lo + (hi - lo) * (x + y) / (w + h);
            auto ch = [&](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
            FixtureRow(s, y)[x] = MakePix(255, ch(base + noise + 10), ch(base + noise), ch(base - noise - 10 + (x % 7)));
        }
    return MakeImage(s);
}

} // namespace

// One grey is its own histogram: the curve spans 0..255 and the grey maps to the
// curve's value; nothing else changes. From a mean luma of 135 up the guard pulls the
// brightening back (150 gives 162 on the curve, 158 after the guard; 200 stays 200).
TEST(AutoEnhanceImage, UniformGreyTakesTheCurveValue) {
    const int cases[][2] = {{0, 0}, {30, 30}, {50, 48}, {100, 93}, {128, 128}, {150, 158}, {200, 200}, {255, 255}};
    for (const auto& c : cases)
        for (QSize size : {QSize(37, 23), QSize(1, 1), QSize(7, 3)}) {
            const SharedPicture src = Flat(size.width(), size.height(), QColor(c[0], c[0], c[0]));
            const SharedPicture out = AutoEnhanceImage(src);
            ASSERT_TRUE(out);
            ASSERT_NE(out, src);
            ASSERT_EQ(out->size(), src->size());
            const uint32_t want = MakePix(255, c[1], c[1], c[1]);
            for (int y = 0; y < out->height(); ++y)
                for (int x = 0; x < out->width(); ++x) ASSERT_EQ(At(out, x, y), want) << "grey " << c[0];
        }
}

TEST(AutoEnhanceImage, BlackAndTransparentPixelsStayAsTheyAre) {
    const SharedPicture src0 = Busy(64, 48, 40, 220);
    Surface s = src0->copy();
    FixtureRow(s, 10)[10] = MakePix(255, 0, 0, 0);    // black
    FixtureRow(s, 20)[30] = 0;                         // transparent
    FixtureRow(s, 0)[0] = 0;                           // transparent in a corner
    FixtureRow(s, 30)[40] = MakePix(128, 0, 0, 0);    // half-transparent black
    const SharedPicture src = MakeImage(s);
    const SharedPicture out = AutoEnhanceImage(src);
    ASSERT_TRUE(out);
    EXPECT_EQ(At(out, 10, 10), MakePix(255, 0, 0, 0));
    EXPECT_EQ(At(out, 30, 20), 0u);
    EXPECT_EQ(At(out, 0, 0), 0u);
    EXPECT_EQ(At(out, 40, 30), MakePix(128, 0, 0, 0));
    // The rest did change: the range was stretched.
    EXPECT_GT(LumaStdDev(out, out->rect()), LumaStdDev(src, src->rect()));

    const SharedPicture black = AutoEnhanceImage(Flat(16, 16, Qt::black));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(At(black, x, y), MakePix(255, 0, 0, 0));
}

TEST(AutoEnhanceImage, EmptyOrNilPictureIsReturnedItself) {
    EXPECT_EQ(AutoEnhanceImage(nullptr), nullptr);
    const SharedPicture empty = std::make_shared<const QImage>();
    EXPECT_EQ(AutoEnhanceImage(empty), empty);
}

// A dull picture gets its range stretched; an already bright one (mean luma about
// 200) whose curve would brighten it keeps roughly its mean brightness.
TEST(AutoEnhanceImage, StretchesDullPicturesAndSparesBrightOnes) {
    const SharedPicture dull = Busy(120, 90, 90, 160);
    const SharedPicture dullOut = AutoEnhanceImage(dull);
    EXPECT_GT(LumaStdDev(dullOut, dullOut->rect()), 1.5 * LumaStdDev(dull, dull->rect()));

    // Mostly bright with a few black and white pixels, so that the range already
    // spans 0..255 and the curve alone would brighten it.
    Surface b = Busy(120, 90, 175, 225)->copy();
    for (int y = 0; y < 90; ++y) FixtureRow(b, y)[0] = MakePix(255, 0, 0, 0), FixtureRow(b, y)[119] = 0xFFFFFFFF;
    const SharedPicture bright = MakeImage(b);
    const double meanIn = MeanLuma(bright);
    ASSERT_NEAR(meanIn, 200, 5);
    const SharedPicture brightOut = AutoEnhanceImage(bright);
    EXPECT_NEAR(MeanLuma(brightOut), meanIn, 3);
}

// Flat noisy sky loses its noise; the same noise in a neutral area does not.
TEST(AutoEnhanceImage, SmoothsNoiseInBlueSkyOnly) {
    Surface s = MakeSurface(160, 80);
    uint32_t seed = 99;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 160; ++x) {
            seed = seed * 134775813u + 1;
            const int n = static_cast<int>(seed >> 28) - 8;  // -8..7
            FixtureRow(s, y)[x] = x < 80 ? MakePix(255, 70 + n, 110 + n, 200 + n)    // sky blue
                                  : MakePix(255, 130 + n, 130 + n, 130 + n);  // grey
        }
    const SharedPicture src = MakeImage(s);
    const SharedPicture out = AutoEnhanceImage(src);
    const QRect sky(10, 10, 60, 60), grey(90, 10, 60, 60);
    ASSERT_NEAR(LumaStdDev(src, sky), LumaStdDev(src, grey), 0.2);
    EXPECT_LT(LumaStdDev(out, sky), 0.3 * LumaStdDev(out, grey));
}

TEST(AutoEnhanceImage, WritesValidPremultipliedPixelsAndIsRepeatable) {
    // Semi-transparent pixels whose colour the curve and the contrast pass push up.
    Surface s = MakeSurface(70, 50);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 70; ++x) {
            const uint32_t a = 20 + (x * 7 + y * 3) % 236;
            FixtureRow(s, y)[x] = Premultiply(MakePix(a, (x * 11) % 256, (y * 17 + x) % 256, (x * y + 200) % 256));
        }
    const SharedPicture src = MakeImage(s);
    const QImage before = src->copy();
    const SharedPicture a = AutoEnhanceImage(src);
    const SharedPicture b = AutoEnhanceImage(src);
    EXPECT_TRUE(IsValidPremultiplied(*a));
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(*src, before);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 70; ++x) ASSERT_EQ(PixA(At(a, x, y)), PixA(At(src, x, y)));
}

TEST(AutoEnhanceImage, EnhancesARealPhotograph) {
    QImage photo(QStringLiteral(TM_TESTDATA_DIR "/photos/chelsea.png"));
    ASSERT_FALSE(photo.isNull());
    const SharedPicture src = MakeImage(photo);
    const SharedPicture out = AutoEnhanceImage(src);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size(), src->size());
    EXPECT_TRUE(IsValidPremultiplied(*out));
    EXPECT_GT(ImageDistance(src, out), 0);
    EXPECT_GT(LumaStdDev(out, out->rect()), LumaStdDev(src, src->rect()));
}

TEST(ImageDistance, SumsSquaredColourDifferencesOnATenPixelGrid) {
    const SharedPicture a = Flat(25, 21, QColor(10, 20, 30));
    EXPECT_EQ(ImageDistance(a, a), 0.0);
    EXPECT_EQ(ImageDistance(a, nullptr), 0.0);
    EXPECT_EQ(ImageDistance(nullptr, a), 0.0);
    EXPECT_EQ(ImageDistance(a, Flat(25, 20, QColor(200, 0, 0))), 0.0);  // sizes differ

    Surface s = a->copy();
    FixtureRow(s, 10)[20] = MakePix(255, 13, 24, 30);  // on the grid: 3^2 + 4^2
    FixtureRow(s, 20)[0] = MakePix(0, 10, 20, 30);     // on the grid, alpha only: ignored
    FixtureRow(s, 5)[5] = MakePix(255, 250, 250, 250); // off the grid
    FixtureRow(s, 10)[21] = MakePix(255, 250, 250, 250);
    EXPECT_EQ(ImageDistance(a, MakeImage(s)), 25.0);
    // Every grid pixel (3 x 3 of them) differing by 1 in each channel.
    EXPECT_EQ(ImageDistance(a, Flat(25, 21, QColor(11, 21, 31))), 9 * 3.0);
}

TEST(HasVisiblePixels, AlphaAboveTenIsVisible) {
    EXPECT_FALSE(HasVisiblePixels(nullptr));
    const QImage null;
    EXPECT_FALSE(HasVisiblePixels(&null));
    const struct { int alpha; bool visible; } cases[] = {{0, false}, {1, false}, {10, false}, {11, true}, {255, true}};
    for (const auto& c : cases) {
        QImage img = MakeSurface(50, 40);
        FixtureRow(img, 39)[49] = MakePix(c.alpha, 0, 0, 0);  // the last pixel only
        EXPECT_EQ(HasVisiblePixels(&img), c.visible) << c.alpha;
        // The same in a straight-alpha and an opaque format.
        const QImage straight = img.convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(HasVisiblePixels(&straight), c.visible) << c.alpha;
    }
    const QImage rgb = QImage(4, 4, QImage::Format_RGB32);
    EXPECT_TRUE(HasVisiblePixels(&rgb));
}

TEST(CopyBackColourPop, ReplacesTheDestinationAndRedrawsInAnyCase) {
    QImage dest = MakeSurface(6, 4);
    dest.fill(Qt::red);
    QImage pop = MakeSurface(4, 4);
    pop.fill(QColor(0, 0, 255, 128));
    int redraws = 0;
    CopyBackColourPop(&pop, dest, [&] { ++redraws; });
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(ConstRow(dest, 2)[1], ConstRow(pop, 2)[1]);
    EXPECT_EQ(ConstRow(dest, 2)[5], 0u);  // beyond the pop's picture: cleared
    CopyBackColourPop(nullptr, dest, [&] { ++redraws; });
    EXPECT_EQ(redraws, 2);
    EXPECT_EQ(ConstRow(dest, 2)[1], ConstRow(pop, 2)[1]);
    CopyBackColourPop(&pop, dest, nullptr);
}
