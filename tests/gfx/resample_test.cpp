#include "gfx/image.h"
#include "fixture_rows.h"
#include "gfx/resample.h"

#include <gtest/gtest.h>

#include <QTransform>

using namespace tq;

namespace {
QImage Pattern(int w, int h) {
    QImage img = MakeSurface(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t a = (x * 37 + y * 11) % 256;
            FixtureRow(img, y)[x] = Premultiply(MakePix(a, (x * 13) % 256, (y * 29) % 256, (x * y) % 256));
        }
    return img;
}
const ResampleFilter kAll[] = {ResampleFilter::Nearest, ResampleFilter::Bilinear, ResampleFilter::Mitchell,
                               ResampleFilter::CatmullRom};
} // namespace

TEST(Resample, FlatPictureUnchangedByEveryFilter) {
    QImage flat = MakeSurface(37, 23);
    flat.fill(QColor(90, 160, 30, 200));
    const uint32_t v = ConstRow(flat, 0)[0];
    for (auto f : kAll) {
        for (QSize s : {QSize(80, 50), QSize(10, 7), QSize(37, 23)}) {
            QImage out = ResizeImage(flat, s.width(), s.height(), f);
            for (int y = 0; y < out.height(); ++y)
                for (int x = 0; x < out.width(); ++x) ASSERT_EQ(ConstRow(out, y)[x], v) << int(f);
        }
        // Drawn rotated onto a transparent surface: interior pixels keep the colour.
        QImage dst = MakeSurface(60, 60);
        QTransform t;
        t.translate(30, 30).rotate(17).translate(-18.5, -11.5);
        DrawImageTransformed(dst, flat, t, f);
        EXPECT_EQ(ConstRow(dst, 30)[30], v) << int(f);
        EXPECT_TRUE(IsValidPremultiplied(dst));
    }
}

TEST(Resample, FourQuarterTurnsRestoreThePicture) {
    const QImage src = Pattern(9, 9);
    for (auto f : {ResampleFilter::Nearest, ResampleFilter::Bilinear, ResampleFilter::CatmullRom}) {
        QImage cur = src;
        for (int k = 0; k < 4; ++k) {
            QImage dst = MakeSurface(9, 9);
            QTransform t;
            t.translate(4.5, 4.5).rotate(90).translate(-4.5, -4.5);
            DrawImageTransformed(dst, cur, t, f, 1.0f, false);
            cur = dst;
        }
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 9; ++x) ASSERT_EQ(ConstRow(cur, y)[x], ConstRow(src, y)[x]) << int(f);
    }
}

TEST(Resample, CubicWeightsSumToOne) {
    for (float t : {0.0f, 0.25f, 0.5f, 0.9f}) {
        for (auto bc : {std::pair{1.0f / 3, 1.0f / 3}, std::pair{0.0f, 0.5f}}) {
            float s = 0;
            for (int k = -2; k <= 2; ++k) s += CubicWeight(t - k, bc.first, bc.second);
            EXPECT_NEAR(s, 1.0f, 1e-5);
        }
    }
    EXPECT_FLOAT_EQ(CubicWeight(0, 0, 0.5f), 1.0f);   // Catmull-Rom interpolates
    EXPECT_FLOAT_EQ(CubicWeight(1, 0, 0.5f), 0.0f);
}

TEST(Resample, DownscaleAveragesFinePattern) {
    QImage checker = MakeSurface(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) FixtureRow(checker, y)[x] = ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF000000u;
    QImage out = ResizeImage(checker, 8, 8, ResampleFilter::Mitchell);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_NEAR(PixG(ConstRow(out, y)[x]), 128, 6);
}
