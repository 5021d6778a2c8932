// The routines the painting effects share: byte clamp, brush tips, sharpening,
// the vibrance finish, region copies, brush-tip orientation and the CPU count rule.
#include "effects/effect_test_pictures.h"
#include "core/picture_repository.h"
#include "effects/painting/painting_support.h"
#include "gfx/image.h"
#include "gfx/parallel.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>

using namespace tq;
using tq::testing::Flat;

namespace {

// Takes a straight colour and premultiplies it before filling, because fill() given an integer
// stores that value as it is. Opaque colours come through unchanged.
QImage FilledSurface(int w, int h, QRgb fill) {
    QImage s = MakeSurface(w, h);
    s.fill(qPremultiply(fill));
    return s;
}

// Gives the stored, premultiplied value, so expected values must be premultiplied too. The column
// is not range-checked.
uint32_t At(const QImage& img, int x, int y) { return ConstRow(img, y)[x]; }

// A picture with an opaque colour ramp, a semi-transparent band and a hole.
SharedPicture MixedPicture() {
    QImage img = MakeSurface(24, 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 24; ++x) {
            // Rows 0 to 3 are opaque; rows 4 to 7 step through alpha 40, 60, up to 220 and start
            // over every ten columns; rows 8 to 11 are clear. Tests below count on these rows, so
            // moving a band means changing their loops.
            const int a = y < 4 ? 255 : (y < 8 ? 40 + 20 * (x % 10) : 0);
            // Red and green stay within a byte up to column 23 (230 and 25). Premultiplying by
            // alpha 0 clears the colour as well, so the hole is exactly 0.
            reinterpret_cast<uint32_t*>(img.scanLine(y))[x] =
                qPremultiply(qRgba(10 * x, 255 - 10 * x, (x * y * 7) % 256, a));
        }
    return MakeImage(img);
}

} // namespace

TEST(ClampToByte, LimitsToTheByteRange) {
    // A bare cast to a byte would wrap: -5 to 251, 256 to 0 and 300 to 44. 255 and 256 sit on
    // either side of the upper limit.
    const struct {
        int in, out;
    } cases[] = {{-5, 0}, {0, 0}, {128, 128}, {255, 255}, {256, 255}, {300, 255}};
    for (const auto& c : cases) EXPECT_EQ(ClampToByte(c.in), c.out) << c.in;
}

TEST(LoadBrushAlpha, WithoutPictureOrKnownNameGivesTheSoftRoundTip) {
    for (const QString& name : {QString(), QStringLiteral("no-such-brush.png"), QStringLiteral("PaintBrushSim.png")}) {
        std::vector<uint8_t> alpha;
        int w = 0, h = 0;
        FreeRepository();  // none, whatever an earlier test of this binary made
        LoadBrushAlpha(nullptr, alpha, w, h, name);
        ASSERT_EQ(w, 32);
        ASSERT_EQ(h, 32);
        ASSERT_EQ(alpha.size(), 1024u);
        // The index is row * 32 + column with the centre at (16, 16), and the values fit 255 * (1
        // - d / 16). As 32 is even, column 0 lies at d = 16 but column 31 only at 15.
        EXPECT_EQ(alpha[16 * 32 + 16], 255);
        EXPECT_EQ(alpha[0], 0);
        EXPECT_EQ(alpha[16 * 32 + 24], 128);  // d = 8: Round(127.5) = 128
        EXPECT_EQ(alpha[16 * 32 + 0], 0);     // d = 16 is outside
        EXPECT_EQ(alpha[16 * 32 + 1], 16);    // d = 15: Round(15.9375)
    }
}

TEST(LoadBrushAlpha, AGivenPictureGivesItsAlphaBytes) {
    QImage img = MakeSurface(3, 2);
    for (int x = 0; x < 3; ++x) {
        reinterpret_cast<uint32_t*>(img.scanLine(0))[x] = qPremultiply(qRgba(200, 10, 10, 50 * x));
        reinterpret_cast<uint32_t*>(img.scanLine(1))[x] = qPremultiply(qRgba(0, 0, 0, 255 - x));
    }
    std::vector<uint8_t> alpha;
    int w = 0, h = 0;
    // The picture wins over the name: the size comes out as 3 x 2, and the bytes are its alpha row
    // by row without padding, whatever the colours.
    LoadBrushAlpha(MakeImage(img), alpha, w, h, QStringLiteral("PaintBrushSim.png"));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(alpha, (std::vector<uint8_t>{0, 50, 100, 255, 254, 253}));
}

TEST(SharpenImage, AmountZeroRedrawsThePictureUnchanged) {
    const SharedPicture pic = MixedPicture();
    // Starts opaque, so old pixels showing through the clear or semi-transparent rows would break
    // the equality, as would a call that drew nothing.
    QImage out = FilledSurface(24, 12, qRgb(1, 2, 3));
    SharpenImage(pic, &out, 0);
    EXPECT_EQ(out, *pic);
}

TEST(SharpenImage, AppliesTheCrossKernelWithClampedEdges) {
    // Grey 50 around a centre of 100: k = 0.1 gives 1.4 * 100 - 0.4 * 50 = 120 at the
    // centre, and 1.4 * 50 - 0.1 * 100 - 0.3 * 50 = 45 beside it (edges repeat).
    QImage src = FilledSurface(3, 3, qRgb(50, 50, 50));
    // Grey 100; the results below are 0x78 = 120, 0x2D = 45 and 0x32 = 50.
    reinterpret_cast<uint32_t*>(src.scanLine(1))[1] = 0xFF646464u;
    QImage out = MakeSurface(3, 3);
    SharpenImage(MakeImage(src), &out, 10);
    EXPECT_EQ(At(out, 1, 1), 0xFF787878u);
    EXPECT_EQ(At(out, 1, 0), 0xFF2D2D2Du);
    // A corner sees the centre only diagonally: 1.4 * 50 - 0.4 * 50 = 50.
    EXPECT_EQ(At(out, 0, 0), 0xFF323232u);
}

TEST(SharpenImage, AmountAboveHundredActsAsHundredAndNilSurfaceIsIgnored) {
    const SharedPicture pic = MixedPicture();
    QImage a = MakeSurface(24, 12), b = MakeSurface(24, 12);
    SharpenImage(pic, &a, 250);
    SharpenImage(pic, &b, 100);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(IsValidPremultiplied(a));
    SharpenImage(pic, nullptr, 50);  // nothing to do, nothing breaks
}

TEST(SharpenImage, WithoutPictureSharpensTheSurfaceItself) {
    QImage s = FilledSurface(3, 3, qRgb(50, 50, 50));
    reinterpret_cast<uint32_t*>(s.scanLine(1))[1] = 0xFF646464u;
    // Source and target are the same pixels here, so the neighbours must be read as they were
    // before the call. Had the top and left ones already become 45, the centre would be 140 - 0.1
    // * (45 + 45 + 50 + 50) = 121, not 120.
    SharpenImage(nullptr, &s, 10);
    EXPECT_EQ(At(s, 1, 1), 0xFF787878u);
}

TEST(VibrancePop, NeutralSettingsKeepOpaquePixels) {
    const SharedPicture pic = MixedPicture();
    QImage out = MakeSurface(24, 12);
    // Full amount with every other setting at zero; the next test turns this round, with strong
    // settings at amount zero.
    VibrancePop(pic, out, 0, 0, 0, 0, 100, false);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 24; ++x) EXPECT_EQ(At(out, x, y), At(*pic, x, y)) << x << "," << y;
}

TEST(VibrancePop, AmountZeroChangesNothingVisible) {
    const SharedPicture pic = MixedPicture();
    QImage out = MakeSurface(24, 12);
    VibrancePop(pic, out, 100, 100, 100, 0, 0, false);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 24; ++x) {
            const uint32_t a = At(out, x, y), b = At(*pic, x, y);
            EXPECT_EQ(PixA(a), PixA(b));
            // Semi-transparent colours go through an un-premultiply and back.
            EXPECT_LE(std::abs(int(PixR(a)) - int(PixR(b))), 1);
            EXPECT_LE(std::abs(int(PixG(a)) - int(PixG(b))), 1);
            EXPECT_LE(std::abs(int(PixB(a)) - int(PixB(b))), 1);
        }
    EXPECT_TRUE(IsValidPremultiplied(out));
}

TEST(VibrancePop, FullDesaturationGivesGreyAtTheLuma) {
    // (200, 100, 50): Y = 0.587 * 100 + 0.299 * 200 + 0.114 * 50 = 124.2 -> 124.
    QImage out = MakeSurface(2, 2);
    VibrancePop(Flat(2, 2, qRgb(200, 100, 50)), out, 0, -100, 0, 0, 100, false);
    EXPECT_EQ(At(out, 1, 1), 0xFF7C7C7Cu);
}

TEST(VibrancePop, TransparentStaysTransparentAndOutputIsValid) {
    const SharedPicture pic = MixedPicture();
    QImage out = MakeSurface(24, 12);
    VibrancePop(pic, out, 80, 60, 40, 40, 100, false);
    EXPECT_TRUE(IsValidPremultiplied(out));
    // Row 10 lies in the hole. Comparing the whole pixel also catches colour left behind under
    // alpha 0.
    for (int x = 0; x < 24; ++x) EXPECT_EQ(At(out, x, 10), 0u);
}

TEST(CopyImageRegionToBitmap, ABitmapLargerThanTheRestGetsOnlyItsTopLeftFilled) {
    QImage src = MakeSurface(6, 5);
    // Each pixel carries its own column in red and row in green, so a wrong offset shows in the
    // value: (4, 2) must land at (0, 0).
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) reinterpret_cast<uint32_t*>(src.scanLine(y))[x] = MakePix(255, x, y, 7);
    // Grey 9 marks the pixels that the copy must leave alone.
    QImage bmp = FilledSurface(4, 4, qRgb(9, 9, 9));
    CopyImageRegionToBitmap(MakeImage(src), bmp, 4, 2);  // 2 x 3 remain
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint32_t expected = (x < 2 && y < 3) ? MakePix(255, 4 + x, 2 + y, 7) : 0xFF090909u;
            EXPECT_EQ(At(bmp, x, y), expected) << x << "," << y;
        }
}

TEST(AlphaPrincipalAngle, OrientationOfKnownShapes) {
    auto shape = [](const std::function<bool(int, int)>& inside) {
        // The odd side puts pixel (10, 10) exactly in the middle, so the bars and diagonals below
        // are symmetric about it. Only alpha draws the shape; the colour is black throughout.
        QImage img = MakeSurface(21, 21);
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 21; ++x)
                if (inside(x, y)) reinterpret_cast<uint32_t*>(img.scanLine(y))[x] = 0xFF000000u;
        return MakeImage(img);
    };
    EXPECT_EQ(AlphaPrincipalAngle(nullptr), 0.0f);
    EXPECT_EQ(AlphaPrincipalAngle(shape([](int, int) { return false; })), 0.0f);
    EXPECT_NEAR(AlphaPrincipalAngle(shape([](int, int y) { return y >= 9 && y <= 11; })), 0.0, 1e-6);
    // An axis has no direction, so a quarter turn either way is the same upright bar and the sign
    // is dropped.
    EXPECT_NEAR(std::fabs(AlphaPrincipalAngle(shape([](int x, int) { return x >= 9 && x <= 11; }))), M_PI / 2, 1e-6);
    EXPECT_NEAR(AlphaPrincipalAngle(shape([](int x, int y) { return std::abs(x - y) <= 1; })), M_PI / 4, 1e-6);
    // Rows count downwards, so the diagonal that rises to the right has a negative angle.
    EXPECT_NEAR(AlphaPrincipalAngle(shape([](int x, int y) { return std::abs(x + y - 20) <= 1; })), -M_PI / 4, 1e-6);
}

TEST(LimitedCPUCount, TheUserLimitCapsTheProcessorCount) {
    const int savedLimit = ThreadLimit();
    // Fixes the processor count so that the expected values do not depend on the machine. A limit
    // of 0 means no limit, and 16 cannot raise the count above 8.
    SetCpuCountForTesting(8);
    const struct {
        int limit, expected;
    } cases[] = {{0, 8}, {2, 2}, {8, 8}, {16, 8}};
    for (const auto& c : cases) {
        SetThreadLimit(c.limit);
        EXPECT_EQ(LimitedCPUCount(), c.expected) << c.limit;
    }
    // Both settings outlive the test, so they are reset for later ones. EXPECT_EQ carries on after
    // a mismatch, so a failed case still reaches these lines.
    SetCpuCountForTesting(0);
    SetThreadLimit(savedLimit);
}
