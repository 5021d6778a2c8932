// Orton filter (400), adjustments (401), vintage / sepia (402), retro film (403) and
// LUTs (404) run as effects, and their pixel rules.
#include "effects/effect_test_pictures.h"
#include "effects/photolab/adjustments_effect.h"
#include "effects/photolab/lut_effect.h"
#include "effects/photolab/old_photo_effects.h"
#include "effects/photolab/orton_effect.h"
#include "effects/photolab/photolab_effects.h"
#include "effects/photolab/tone_filter.h"
#include "engine/effect_context.h"
#include "engine/fake_host.h"
#include "gfx/exceptions.h"
#include "gfx/image.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

using namespace tq;
using tq::testing::Flat;
using tq::testing::Photo;

namespace {

QImage RunFx(EffectProc proc, const SharedPicture& src, std::array<int, 5> p, bool preview = false) {
    QImage dest = MakeSurface(src->width(), src->height());
    proc(src, dest, p[0], p[1], p[2], p[3], p[4], preview);
    return dest;
}

// A photograph with a band of semi-transparent and a band of transparent pixels.
SharedPicture PhotoWithAlpha() {
    QImage img = *Photo("camera.png", 96);
    img = img.copy();
    for (int y = 0; y < img.height(); ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = 0; x < 12; ++x) row[x] = qPremultiply(qRgba(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), 90));
        for (int x = 12; x < 16; ++x) row[x] = 0;
    }
    return MakeImage(img);
}

int MaxDiff(const QImage& a, const QImage& b) {
    int m = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const uint32_t p = ConstRow(a, y)[x], q = ConstRow(b, y)[x];
            for (int s = 0; s < 32; s += 8) m = std::max(m, std::abs(int((p >> s) & 255) - int((q >> s) & 255)));
        }
    return m;
}

QByteArray IdentityCube(int n) {
    QByteArray t = "LUT_3D_SIZE " + QByteArray::number(n) + "\n";
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                t += QByteArray::number(double(r) / (n - 1), 'g', 9) + ' ' + QByteArray::number(double(g) / (n - 1), 'g', 9) +
                     ' ' + QByteArray::number(double(b) / (n - 1), 'g', 9) + '\n';
    return t;
}

// Size 2; every corner inverted ("1 - c").
QByteArray InvertCube() {
    QByteArray t = "LUT_3D_SIZE 2\n";
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i)
                t += QByteArray::number(1 - i) + ' ' + QByteArray::number(1 - j) + ' ' + QByteArray::number(1 - k) + '\n';
    return t;
}

} // namespace

// ---- tone chain -------------------------------------------------------------

TEST(ToneFilter, MatrixByHand) {
    const auto id = ToneMatrix(ToneSettings{});
    for (int i = 0; i < 20; ++i) EXPECT_FLOAT_EQ(id[i], i % 6 == 0 ? 1.0f : 0.0f) << i;

    ToneSettings s;
    s.contrast = 2;
    s.luminosity = 0.1f;
    const auto c = ToneMatrix(s);
    EXPECT_FLOAT_EQ(c[0], 2);
    EXPECT_FLOAT_EQ(c[4], -0.4f);  // (1 - 2) x 0.5 + 0.1
    EXPECT_FLOAT_EQ(c[18], 1);
    EXPECT_FLOAT_EQ(c[19], 0);

    // Saturation 0 after contrast 2: every colour row is the luma row of 2 x M.
    s.luminosity = 0;
    s.saturation = 0;
    const auto g = ToneMatrix(s);
    for (int row = 0; row < 3; ++row) {
        EXPECT_NEAR(g[row * 5 + 0], 0.426f, 1e-6);
        EXPECT_NEAR(g[row * 5 + 1], 1.430f, 1e-6);
        EXPECT_NEAR(g[row * 5 + 2], 0.144f, 1e-6);
        EXPECT_NEAR(g[row * 5 + 4], -0.5f, 1e-6);
    }
}

TEST(Adjustments, SliderMapping) {
    struct Case { int p5; float sigma, sharpen; };
    const Case cases[] = {{49, 0.2f, 0}, {50, 0, 0}, {51, 0, 1.0f / 30}, {0, 10, 0}, {100, 0, 5.0f / 3}};
    for (const Case& c : cases) {
        const ToneSettings t = AdjustmentsToneSettings(50, 50, 50, c.p5);
        EXPECT_FLOAT_EQ(t.blurSigma, c.sigma) << c.p5;
        EXPECT_FLOAT_EQ(t.sharpen, c.sharpen) << c.p5;
    }
    const ToneSettings t = AdjustmentsToneSettings(100, 0, 100, 50);
    EXPECT_FLOAT_EQ(t.luminosity, 0.25f);
    EXPECT_FLOAT_EQ(t.contrast, 0);
    EXPECT_FLOAT_EQ(t.saturation, 2);
}

TEST(Adjustments, NeutralSlidersKeepThePicture) {
    const SharedPicture src = PhotoWithAlpha();
    const QImage out = RunFx(AdjustmentsEffect, src, {50, 50, 50, 0, 50});
    EXPECT_EQ(MaxDiff(out, *src), 0);
}

TEST(Adjustments, BoxBlursByHand) {
    const std::vector<int32_t> row = {0, 0, 9, 0, 0, 30};
    std::vector<int32_t> out;
    BoxBlurRowsInt(row, out, 1, 6, 1);
    EXPECT_EQ(out, (std::vector<int32_t>{0, 3, 3, 3, 10, 20}));
    BoxBlurColsInt(row, out, 1, 1, 6);  // the same numbers as one column
    EXPECT_EQ(out, (std::vector<int32_t>{0, 3, 3, 3, 10, 20}));
}

TEST(Adjustments, StructureRaisesLocalContrastOnly) {
    // Left half luma 80, right half luma 180, plus a transparent column.
    QImage img = MakeSurface(60, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x)
            reinterpret_cast<uint32_t*>(img.scanLine(y))[x] = x == 0 ? 0u : (x < 30 ? 0xFF505050u : 0xFFB4B4B4u);
    const QImage out = StructureStage(img, 50, true);
    auto grey = [&](int x) { return int(PixG(ConstRow(out, 10)[x])); };
    EXPECT_EQ(ConstRow(out, 10)[0], 0u);      // transparent: ratio 1
    EXPECT_EQ(grey(15), 0x50);                // far from the edge: unchanged
    EXPECT_EQ(grey(50), 0xB4);
    EXPECT_LT(grey(28), 0x50);                // the dark side of the edge darker
    EXPECT_GT(grey(31), 0xB4);                // the bright side brighter
}

// ---- Orton ------------------------------------------------------------------

TEST(Orton, PixelRulesByHand) {
    const uint32_t o = MakePix(255, 100, 100, 100), g = MakePix(255, 50, 50, 50);
    // Strength 0, no shift: the picture.
    EXPECT_EQ(OrtonPixel(o, g, OrtonSettingsFor(0, 0, 0, 50)), o);
    // Strength 100: the screen, 255 - (155 x 205) div 255 = 131.
    EXPECT_EQ(OrtonPixel(o, g, OrtonSettingsFor(0, 100, 0, 50)), MakePix(255, 131, 131, 131));
    // Lighten by 20 touches the picture only: screen of 120 and 50 is 147.
    EXPECT_EQ(OrtonPixel(o, g, OrtonSettingsFor(0, 100, 0, 60)), MakePix(255, 147, 147, 147));
    // Darken by 20 scales both by 0.8 (80 and 40): 255 - (175 x 215) div 255 = 108.
    EXPECT_EQ(OrtonPixel(o, g, OrtonSettingsFor(0, 100, 0, 40)), MakePix(255, 108, 108, 108));
    // Exposure 100 lifts the glow to 75: 255 - (155 x 180) div 255 = 146.
    EXPECT_EQ(OrtonPixel(o, g, OrtonSettingsFor(100, 100, 0, 50)), MakePix(255, 146, 146, 146));
    // Half strength: 100 + (131 - 100) x 50 div 100 = 115.
    EXPECT_EQ(OrtonPixel(o, g, OrtonSettingsFor(0, 50, 0, 50)), MakePix(255, 115, 115, 115));
    // Vibrance 100 doubles the distance from the luma: (200, 100, 100), L = 130.
    EXPECT_EQ(OrtonPixel(MakePix(255, 200, 100, 100), g, OrtonSettingsFor(0, 0, 100, 50)),
              MakePix(255, 255, 70, 70));
    // Alpha 5 is left alone, alpha 6 is processed.
    EXPECT_EQ(OrtonPixel(MakePix(5, 5, 5, 5), g, OrtonSettingsFor(0, 100, 0, 100)), MakePix(5, 5, 5, 5));
    EXPECT_NE(OrtonPixel(MakePix(6, 1, 1, 1), g, OrtonSettingsFor(0, 100, 0, 100)), MakePix(6, 1, 1, 1));
}

TEST(Orton, NoStrengthNoShiftKeepsThePicture) {
    const SharedPicture src = PhotoWithAlpha();
    EXPECT_EQ(MaxDiff(RunFx(OrtonFilterEffect, src, {40, 0, 0, 0, 50}), *src), 0);
    const QImage out = RunFx(OrtonFilterEffect, src, {40, 25, 50, 50, 40});
    EXPECT_GT(MaxDiff(out, *src), 10);
    EXPECT_TRUE(IsValidPremultiplied(out));
}

// ---- vintage / sepia and retro film ----------------------------------------

TEST(OldPhoto, GrainNoiseByHand) {
    EXPECT_EQ(GrainNoise(0, 0, 15), -15);
    EXPECT_EQ(GrainNoise(1, 0, 15), 12);
    EXPECT_EQ(GrainNoise(0, 1, 15), -5);
    EXPECT_EQ(GrainNoise(7, 3, 100), -15);
    EXPECT_EQ(GrainNoise(123, 45, 256), -73);
    EXPECT_EQ(GrainNoise(5, 9, 0), 0);
}

TEST(OldPhoto, VignetteByHand) {
    // 200 x 100: R = sqrt(100^2 + 50^2) = 111.80; V = 50: inner = 0.7 R = 78.26,
    // span = 33.54, strength 0.425.
    const VignetteFactor v(50, 0, 0, 200, 100);
    float f = 0;
    EXPECT_FALSE(v.At(100, 50, f));
    EXPECT_FALSE(v.At(170, 50, f));  // distance 70
    ASSERT_TRUE(v.At(0, 0, f));      // the corner: t = 1
    EXPECT_NEAR(f, 1 - 0.425, 1e-5);
    ASSERT_TRUE(v.At(195, 50, f));   // distance 95: t = 0.4990
    EXPECT_NEAR(f, 1 - 0.49902 * 0.49902 * 0.425, 1e-4);
}

TEST(OldPhoto, SepiaMonochromeAndUntoned) {
    const SharedPicture src = Flat(8, 8, qRgb(200, 100, 50));
    // L = (29 x 50 + 77 x 200 + 150 x 100) shr 8 = 124; P2 = 0 leaves the grey untoned.
    EXPECT_EQ(ConstRow(RunFx(VintageSepiaEffect, src, {0, 0, 0, 0, 0}), 3)[3], MakePix(255, 124, 124, 124));
    // Full colour and no toning: the colour stays.
    EXPECT_EQ(ConstRow(RunFx(VintageSepiaEffect, src, {100, 0, 0, 0, 0}), 3)[3], MakePix(255, 200, 100, 50));
    // Full toning of the grey 124: sr = (357 x 124) shr 8 = 172, sg = 298 x 124 shr 8 = 144,
    // sb = 199 x 124 shr 8 = 96; ts = 256.
    EXPECT_EQ(ConstRow(RunFx(VintageSepiaEffect, src, {0, 100, 0, 0, 0}), 3)[3], MakePix(255, 172, 144, 96));
    // Alpha 4 untouched, alpha 5 processed.
    const SharedPicture faint = Flat(4, 4, qRgba(200, 100, 50, 4));
    EXPECT_EQ(MaxDiff(RunFx(VintageSepiaEffect, faint, {0, 100, 0, 0, 0}), *faint), 0);
    const SharedPicture five = Flat(4, 4, qRgba(255, 0, 0, 5));
    EXPECT_NE(MaxDiff(RunFx(VintageSepiaEffect, five, {0, 100, 0, 0, 0}), *five), 0);
}

TEST(OldPhoto, RetroFilmPixelByHand) {
    // Black, saturation 0.5, warmth 0, contrast 1: film matrix (0.03, 0.01, 0.05),
    // Y = 0.02054, halfway to Y: (0.02527, 0.01527, 0.03527) -> (6, 4, 9).
    const SharedPicture src = Flat(4, 4, qRgb(0, 0, 0));
    EXPECT_EQ(ConstRow(RunFx(RetroFilmEffect, src, {0, 40, 25, 0, 0}), 1)[1], MakePix(255, 6, 4, 9));
}

TEST(OldPhoto, PreviewVignetteMatchesTheFullRun) {
    tq::testing::FakeHost host;
    const SharedPicture whole = Photo("camera.png", 120);
    host.source = whole;
    const QRect crop(0, 0, 40, 30);  // the top-left corner
    host.previewStart = crop.topLeft();
    for (EffectProc proc : {VintageSepiaEffect, RetroFilmEffect}) {
        const std::array<int, 5> p = proc == VintageSepiaEffect ? std::array<int, 5>{30, 70, 80, 0, 0}
                                                                  : std::array<int, 5>{30, 35, 60, 0, 80};
        const QImage full = RunFx(proc, whole, p);
        ThreadEffectContext().isPreview = true;
        ThreadEffectContext().generation = host.generation;
        const QImage part = RunFx(proc, MakeSubset(whole, crop), p, true);
        ThreadEffectContext() = EffectContext{};
        EXPECT_EQ(MaxDiff(part, full.copy(crop)), 0);
    }
}

TEST(OldPhoto, CancelledFullRunRaisesTheSilentAbort) {
    tq::testing::FakeHost host;
    host.cancel = true;
    const SharedPicture src = Flat(16, 16, qRgb(90, 120, 30));
    for (EffectProc proc : {VintageSepiaEffect, RetroFilmEffect, OrtonFilterEffect}) {
        QImage dest = MakeSurface(16, 16);
        EXPECT_THROW(proc(src, dest, 50, 50, 50, 50, 50, false), EAbort);
    }
}

// ---- LUTs -------------------------------------------------------------------

TEST(LutEffect, NothingChosenPassesThroughAndADamagedTableFails) {
    const SharedPicture src = PhotoWithAlpha();
    EXPECT_EQ(MaxDiff(RunFx(ApplyLUT, src, {100, 30, 70, 20, 90}), *src), 0);  // no host
    tq::testing::FakeHost host;
    host.lut.filePath = QStringLiteral("/nonexistent/x.cube");
    EXPECT_EQ(MaxDiff(RunFx(ApplyLUT, src, {100, 30, 70, 20, 90}), *src), 0);
    // A damaged table is no "no change": the run fails saying what is wrong.
    host.lut = {};
    host.lut.data = "LUT_3D_SIZE 2\n" + QByteArray("0 0 0\n").repeated(7);
    try {
        RunFx(ApplyLUT, src, {100, 30, 70, 20, 90});
        ADD_FAILURE() << "a table with a row missing was applied";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "the LUT file has 7 rows where 8 were announced");
    }
}

TEST(LutEffect, IdentityTableAndZeroIntensityKeepOpaquePixels) {
    ClearLutCache();
    tq::testing::FakeHost host;
    const SharedPicture src = PhotoWithAlpha();
    host.lut.data = IdentityCube(33);
    for (const std::array<int, 5>& p : {std::array<int, 5>{100, 50, 50, 50, 50}, std::array<int, 5>{100, 0, 0, 0, 0}}) {
        const QImage out = RunFx(ApplyLUT, src, p);
        EXPECT_EQ(MaxDiff(out.copy(16, 0, out.width() - 16, out.height()), src->copy(16, 0, src->width() - 16, src->height())), 0);
        EXPECT_LE(MaxDiff(out, *src), 1);
        EXPECT_EQ(ConstRow(out, 5)[13], 0u);
    }
    host.lut.data = InvertCube();
    EXPECT_EQ(MaxDiff(RunFx(ApplyLUT, src, {0, 50, 50, 50, 50}).copy(16, 0, 80, 20), src->copy(16, 0, 80, 20)), 0);
}

TEST(LutEffect, CacheKeysTextAndFilesByTheirContent) {
    ClearLutCache();
    tq::testing::FakeHost host;
    const SharedPicture src = Flat(4, 4, qRgb(0, 64, 255));
    // Two texts of the same length, one after the other: each must be applied.
    host.lut.data = IdentityCube(2);
    EXPECT_EQ(ConstRow(RunFx(ApplyLUT, src, {100, 50, 50, 50, 50}), 0)[0], MakePix(255, 0, 64, 255));
    host.lut.data = InvertCube();
    EXPECT_EQ(ConstRow(RunFx(ApplyLUT, src, {100, 50, 50, 50, 50}), 0)[0], MakePix(255, 255, 191, 0));
    EXPECT_NE(LutCacheKey({QString(), IdentityCube(2), QString()}), LutCacheKey({QString(), InvertCube(), QString()}));
    // The same name on two different texts (a user's archive and a built-in table).
    EXPECT_NE(LutCacheKey({QString(), IdentityCube(2), "Blues"}), LutCacheKey({QString(), InvertCube(), "Blues"}));
    host.lut.name = QStringLiteral("Blues");
    EXPECT_EQ(ConstRow(RunFx(ApplyLUT, src, {100, 50, 50, 50, 50}), 0)[0], MakePix(255, 255, 191, 0));
    host.lut.data = IdentityCube(2);
    EXPECT_EQ(ConstRow(RunFx(ApplyLUT, src, {100, 50, 50, 50, 50}), 0)[0], MakePix(255, 0, 64, 255));

    // A file replaced under the same path, at once and at the same size: its new
    // table is applied. An unchanged file keeps its key.
    QTemporaryDir dir;
    const QString path = dir.filePath("look.cube");
    auto write = [&](const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    QByteArray identity = IdentityCube(2), invert = InvertCube();
    const qsizetype size = std::max(identity.size(), invert.size());
    identity.append(QByteArray(size - identity.size(), '\n'));
    invert.append(QByteArray(size - invert.size(), '\n'));
    write(invert);
    host.lut = {};
    host.lut.filePath = path;
    const QString invertKey = LutCacheKey(host.lut);
    EXPECT_EQ(LutCacheKey(host.lut), invertKey);
    EXPECT_EQ(ConstRow(RunFx(ApplyLUT, src, {100, 50, 50, 50, 50}), 0)[0], MakePix(255, 255, 191, 0));
    write(identity);
    EXPECT_EQ(QFileInfo(path).size(), size);
    EXPECT_NE(LutCacheKey(host.lut), invertKey);
    EXPECT_EQ(ConstRow(RunFx(ApplyLUT, src, {100, 50, 50, 50, 50}), 0)[0], MakePix(255, 0, 64, 255));
    write(invert);
    EXPECT_EQ(LutCacheKey(host.lut), invertKey);
    EXPECT_EQ(ConstRow(RunFx(ApplyLUT, src, {100, 50, 50, 50, 50}), 0)[0], MakePix(255, 255, 191, 0));
    // A failed parse leaves the cache as it was.
    host.lut = {};
    host.lut.data = "LUT_3D_SIZE 2\n";
    EXPECT_THROW(RunFx(ApplyLUT, src, {100, 50, 50, 50, 50}), Exception);
    host.lut = {};
    host.lut.filePath = path;
    EXPECT_EQ(ConstRow(RunFx(ApplyLUT, src, {100, 50, 50, 50, 50}), 0)[0], MakePix(255, 255, 191, 0));
}

TEST(LutEffect, PostAdjustmentsRun) {
    ClearLutCache();
    tq::testing::FakeHost host;
    host.lut.data = IdentityCube(2);
    const SharedPicture src = Flat(8, 8, qRgb(100, 100, 100));
    // Luminosity 100 adds 0.25: 100 + 63.75 -> 164.
    EXPECT_EQ(ConstRow(RunFx(ApplyLUT, src, {100, 100, 50, 50, 50}), 4)[4], MakePix(255, 164, 164, 164));
    // Blur with transparent edges: the corner loses alpha, the middle keeps it.
    const QImage blurred = RunFx(ApplyLUT, src, {100, 50, 50, 0, 50});
    EXPECT_LT(PixA(ConstRow(blurred, 0)[0]), 255);
}
