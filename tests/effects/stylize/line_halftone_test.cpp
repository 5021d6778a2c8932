// Line halftone (506): the footprint coverage, the box blur, the direction, spacing
// and ink of the lines, flat tones and transparency, previews that line up with full
// runs, and the stroke slot a full run leaves for the vector form.
#include "effects/effect_test_pictures.h"
#include "effects/stylize/line_halftone_effect.h"
#include "effects/stylize/stylize_effects.h"
#include "engine/effect_context.h"
#include "engine/fake_host.h"
#include "gfx/image.h"
#include "vector/pending_vector_result.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace tq;
using tq::testing::FakeHost;
using tq::testing::Flat;
using tq::testing::Photo;

namespace {

QImage RunHalftone(const SharedPicture& src, std::array<int, 5> p, bool preview = false) {
    QImage dest = MakeSurface(src->width(), src->height());
    LineHalftone(src, dest, p[0], p[1], p[2], p[3], p[4], preview);
    return dest;
}

uint32_t At(const QImage& img, int x, int y) { return ConstRow(img, y)[x]; }

int MaxChannelDiff(uint32_t a, uint32_t b) {
    return std::max({std::abs(int(PixA(a)) - int(PixA(b))), std::abs(int(PixR(a)) - int(PixR(b))),
                     std::abs(int(PixG(a)) - int(PixG(b))), std::abs(int(PixB(a)) - int(PixB(b)))});
}

TEST(LineHalftoneCoverage, FootprintCoverageIsATrapezoidDistribution) {
    // Below the footprint 0, above it 1.
    EXPECT_EQ(FootprintCoverage(-0.75f, 0.5f, 1.0f), 0.0f);
    EXPECT_EQ(FootprintCoverage(-2.0f, 0.5f, 1.0f), 0.0f);
    EXPECT_EQ(FootprintCoverage(0.75f, 0.5f, 1.0f), 1.0f);
    EXPECT_EQ(FootprintCoverage(3.0f, 0.5f, 1.0f), 1.0f);
    // A near 0: a plain box of width B, t / B.
    EXPECT_NEAR(FootprintCoverage(0.1f, 0.00005f, 1.2f), (0.6f + 0.000025f + 0.1f) / 1.2f, 1e-5f);
    // The middle: (t - A / 2) / B; centred it is one half.
    EXPECT_NEAR(FootprintCoverage(0.0f, 0.4f, 1.0f), 0.5f, 1e-6f);
    EXPECT_NEAR(FootprintCoverage(0.1f, 0.4f, 1.0f), 0.6f, 1e-6f);
    // The ramps: t^2 / (2AB) and its mirror.
    EXPECT_NEAR(FootprintCoverage(-0.6f, 0.4f, 1.0f), 0.01f / 0.8f, 1e-6f);
    EXPECT_NEAR(FootprintCoverage(0.6f, 0.4f, 1.0f), 1.0f - 0.01f / 0.8f, 1e-6f);
    // Continuous where the pieces meet: t = A and t = B.
    const float a = 0.4f, b = 1.0f, e = 1e-4f;
    const float atA = a - (a + b) / 2, atB = b - (a + b) / 2;
    EXPECT_NEAR(FootprintCoverage(atA - e, a, b), FootprintCoverage(atA + e, a, b), 1e-3f);
    EXPECT_NEAR(FootprintCoverage(atB - e, a, b), FootprintCoverage(atB + e, a, b), 1e-3f);
    // Symmetric about the centre.
    for (float x : {-0.55f, -0.3f, -0.1f})
        EXPECT_NEAR(FootprintCoverage(x, a, b) + FootprintCoverage(-x, a, b), 1.0f, 1e-5f) << x;
}

// Three plain passes: each output the mean of the 2R + 1 samples around it, with
// indices clamped to the row or column.
std::vector<float> PlainBlur3(std::vector<float> p, int w, int h, int r) {
    for (int pass = 0; pass < 3; ++pass) {
        std::vector<float> t(p.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double sum = 0;
                for (int j = -r; j <= r; ++j) sum += p[size_t(y) * w + std::clamp(x + j, 0, w - 1)];
                t[size_t(y) * w + x] = float(sum / (2 * r + 1));
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double sum = 0;
                for (int j = -r; j <= r; ++j) sum += t[size_t(std::clamp(y + j, 0, h - 1)) * w + x];
                p[size_t(y) * w + x] = float(sum / (2 * r + 1));
            }
    }
    return p;
}

TEST(LineHalftoneBlur, ThreePassesEqualPlainClampedPasses) {
    // Wider than one column block, and radii beyond the picture.
    const struct {
        int w, h, r;
    } cases[] = {{150, 37, 3}, {9, 70, 5}, {5, 4, 7}, {80, 80, 1}};
    for (const auto& c : cases) {
        std::vector<float> plane(size_t(c.w) * c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) plane[size_t(y) * c.w + x] = float((x * 37 + y * 91 + x * y) % 255) / 255.0f;
        const std::vector<float> expected = PlainBlur3(plane, c.w, c.h, c.r);
        LHBoxBlur3(plane, c.w, c.h, c.r);
        for (size_t i = 0; i < plane.size(); ++i) ASSERT_NEAR(plane[i], expected[i], 2e-5f) << c.w << "x" << c.h << " " << i;
    }
    std::vector<float> untouched = {0.25f, 0.5f, 0.75f, 1.0f};
    LHBoxBlur3(untouched, 2, 2, 0);
    EXPECT_EQ(untouched, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
}

TEST(LineHalftoneSettings, SlidersGiveSpacingAngleFlowWavesAndColour) {
    const LineHalftoneSettings d = LineHalftoneSettingsFor(19, 75, 30, 0, 100);
    EXPECT_NEAR(d.spacing, 10.03f, 1e-5f);
    EXPECT_NEAR(d.thetaDeg, 135.0f, 1e-4f);
    EXPECT_NEAR(d.kFlow, std::pow(0.3f, 1.5f) * 100.3f, 1e-3f);
    EXPECT_EQ(d.waveA, 0.0f);
    EXPECT_TRUE(d.useColor);
    EXPECT_EQ(d.smallRadius, 3);   // Round(3.009)
    EXPECT_EQ(d.largeRadius, 22);  // Round(20.06) + 2
    EXPECT_EQ(LineHalftoneSettingsFor(19, 75, 0, 0, 100).kFlow, 0.0f);
    EXPECT_FALSE(LineHalftoneSettingsFor(19, 75, 30, 0, 0).useColor);
    EXPECT_NEAR(LineHalftoneSettingsFor(0, 75, 30, 100, 0).waveA, 3.75f, 1e-5f);
    EXPECT_NEAR(LineHalftoneSettingsFor(0, 150, 30, 0, 0).thetaDeg, 180.0f, 1e-4f);  // clamped to 100
}

// Straight lines: every row constant (horizontal) or every column constant (vertical).
bool RowsConstant(const QImage& img) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 1; x < img.width(); ++x)
            if (MaxChannelDiff(At(img, x, y), At(img, 0, y)) > 1) return false;
    return true;
}
bool ColumnsConstant(const QImage& img) {
    for (int x = 0; x < img.width(); ++x)
        for (int y = 1; y < img.height(); ++y)
            if (MaxChannelDiff(At(img, x, y), At(img, x, 0)) > 1) return false;
    return true;
}

TEST(LineHalftoneLines, AngleZeroHalfAndFullGiveHorizontalVerticalHorizontal) {
    const SharedPicture grey = Flat(60, 60, qRgb(170, 170, 170));
    const struct {
        int p2;
        bool horizontal;
    } cases[] = {{0, true}, {50, false}, {100, true}};
    for (const auto& c : cases) {
        const QImage out = RunHalftone(grey, {19, c.p2, 30, 0, 0});
        EXPECT_EQ(RowsConstant(out), c.horizontal) << c.p2;
        EXPECT_EQ(ColumnsConstant(out), !c.horizontal) << c.p2;
    }
}

TEST(LineHalftoneLines, WithoutFlowAndWavesLinesAreStraightWithPeriodOfTheSpacing) {
    // Horizontal lines at y = 10.03 k on a light grey: the darkest row of period k is
    // the one nearest 10.03 k (10 k + 1 from k = 22 on, where a period of 10 would
    // still give 10 k).
    const SharedPicture grey = Flat(8, 330, qRgb(230, 230, 230));
    const QImage out = RunHalftone(grey, {19, 0, 0, 0, 0});
    EXPECT_TRUE(RowsConstant(out));
    for (int k : {1, 5, 12, 22, 25, 28, 31}) {
        const int centre = int(std::lround(10.03 * k));
        int darkest = -1, darkestValue = 256;
        for (int y = 10 * k - 3; y <= 10 * k + 4; ++y)
            if (int(PixG(At(out, 3, y))) < darkestValue) {
                darkestValue = PixG(At(out, 3, y));
                darkest = y;
            }
        EXPECT_EQ(darkest, centre) << "line " << k;
        EXPECT_LT(darkestValue, 200) << "line " << k;
    }
}

TEST(LineHalftoneInk, WithoutColourTheInkIsGrey25) {
    // Black under grey ink: the lines (half width D / 2 plus the hairline) cover every
    // pixel, all of it ink 25.
    const QImage black = RunHalftone(Flat(40, 40, qRgb(0, 0, 0)), {19, 75, 30, 0, 0});
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(At(black, x, y), 0xFF191919u) << x << "," << y;
    // A red picture inks in grey too.
    const QImage red = RunHalftone(Flat(40, 40, qRgb(220, 30, 30)), {19, 75, 30, 0, 0});
    int darkest = 255;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const uint32_t p = At(red, x, y);
            ASSERT_TRUE(PixR(p) == PixG(p) && PixG(p) == PixB(p)) << x << "," << y;
            darkest = std::min(darkest, int(PixG(p)));
        }
    EXPECT_LT(darkest, 60);
    // With colour the same lines take the picture's own red.
    const uint32_t coloured = At(RunHalftone(Flat(40, 40, qRgb(0, 0, 200)), {19, 75, 30, 0, 100}), 20, 20);
    EXPECT_GT(int(PixB(coloured)), int(PixR(coloured)) + 40);
}

TEST(LineHalftoneInk, WhiteGetsNoInkAndTransparentStaysTransparent) {
    const QImage white = RunHalftone(Flat(30, 30, qRgb(255, 255, 255)), {19, 75, 30, 40, 100});
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) ASSERT_EQ(At(white, x, y), 0xFFFFFFFFu) << x << "," << y;
    QImage holed = MakeSurface(30, 30);
    holed.fill(qPremultiply(qRgb(90, 60, 30)));
    for (int y = 5; y < 15; ++y)
        for (int x = 8; x < 20; ++x) holed.setPixel(x, y, 0);
    const QImage out = RunHalftone(MakeImage(holed), {19, 75, 30, 40, 100});
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            const bool hole = y >= 5 && y < 15 && x >= 8 && x < 20;
            if (hole) ASSERT_EQ(At(out, x, y), 0u) << x << "," << y;
            else ASSERT_EQ(PixA(At(out, x, y)), 255) << x << "," << y;
        }
    EXPECT_TRUE(IsValidPremultiplied(out));
}

TEST(LineHalftoneInk, PeriodsOfOnePixelOrLessGiveTheFlatMixExactly) {
    // (1 - s) 255 + s ink, whatever the coverage.
    for (float D : {1.0f, 0.6f, 0.0f})
        for (float c : {0.0f, 0.3f, 1.0f}) {
            EXPECT_EQ(HalftoneChannel(0.4f, 25.0f, c, D), 163) << D << " " << c;  // 153 + 10
            EXPECT_EQ(HalftoneChannel(1.0f, 200.0f, c, D), 200) << D << " " << c;
            EXPECT_EQ(HalftoneChannel(0.0f, 25.0f, c, D), 255) << D << " " << c;
        }
    // From two pixels on the stripe alone: full coverage is the ink, none the paper.
    EXPECT_EQ(HalftoneChannel(0.4f, 25.0f, 1.0f, 2.0f), 25);
    EXPECT_EQ(HalftoneChannel(0.4f, 25.0f, 0.0f, 2.0f), 255);
    // Half coverage mixes in linear light: far lighter than the byte mean (140).
    EXPECT_GT(HalftoneChannel(0.4f, 25.0f, 0.5f, 5.0f), 180);
}

TEST(LineHalftonePreview, ACropShowsTheLinesOfTheFullRunThere) {
    const SharedPicture flat = Flat(120, 90, qRgb(120, 150, 180));
    const std::array<int, 5> params = {19, 75, 30, 40, 100};
    const QImage full = RunHalftone(flat, params);
    const QRect crop(37, 21, 50, 40);
    EffectContext& ctx = ThreadEffectContext();
    ctx.isPreview = true;
    ctx.previewRect = crop;
    const QImage part = RunHalftone(MakeSubset(flat, crop), params, true);
    ctx = EffectContext{};
    int differing = 0;
    for (int y = 0; y < crop.height(); ++y)
        for (int x = 0; x < crop.width(); ++x) {
            const int d = MaxChannelDiff(At(part, x, y), At(full, x + crop.x(), y + crop.y()));
            ASSERT_LE(d, 1) << x << "," << y;
            differing += d != 0;
        }
    EXPECT_LT(differing, crop.width() * crop.height() / 50);
}

TEST(LineHalftoneRun, PicturesBelowThreeByThreeEndWithoutOutput) {
    for (QSize size : {QSize(2, 10), QSize(10, 2)}) {
        const QImage out = RunHalftone(Flat(size.width(), size.height(), qRgb(0, 0, 0)), {19, 75, 30, 0, 100});
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x) ASSERT_EQ(At(out, x, y), 0u);
    }
}

} // namespace
