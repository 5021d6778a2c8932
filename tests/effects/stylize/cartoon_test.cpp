// Cartoon (501): slider values, the adaptive line finder with its hysteresis, and
// the line-only and layering modes of the effect.
#include "effects/effect_test_pictures.h"
#include "effects/stylize/cartoon_effect.h"
#include "effects/stylize/cartoon_smoothing_cache.h"
#include "effects/stylize/stylize_effects.h"
#include "engine/fake_host.h"
#include "gfx/image.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tq;
using tq::testing::FakeHost;

namespace {

struct ThresholdCase {
    int p2, T, low;
};

TEST(CartoonSettings, EdgeThresholdFollowsEdgeDetail) {
    const ThresholdCase cases[] = {{0, 800, 240}, {50, 200, 60}, {55, 182, 54}, {100, 20, 6}, {25, 500, 150}};
    for (const auto& c : cases) {
        const CartoonSettings s = CartoonSettingsFor(30, c.p2, 85, 40, 20, false);
        EXPECT_EQ(s.edgeThreshold, c.T) << "P2 " << c.p2;
        EXPECT_EQ(s.lowThreshold, c.low) << "P2 " << c.p2;
    }
}

TEST(CartoonSettings, LineRadiusRoundsHalvesToEven) {
    const struct {
        int p5, base, largest;
    } cases[] = {{0, 0, 1}, {9, 0, 1}, {10, 0, 1}, {20, 1, 2}, {30, 2, 3}, {100, 5, 7}};
    for (const auto& c : cases) {
        const CartoonSettings s = CartoonSettingsFor(30, 55, 85, 40, c.p5, false);
        EXPECT_EQ(s.baseLineRadius, c.base) << "P5 " << c.p5;
        EXPECT_EQ(s.maxLineRadius, c.largest) << "P5 " << c.p5;
    }
}

TEST(CartoonSettings, PreviewCapsTheSmoothing) {
    const CartoonSettings full = CartoonSettingsFor(100, 55, 85, 40, 20, false);
    EXPECT_EQ(full.smoothRadius, 15);
    EXPECT_EQ(full.smoothPasses, 8);
    const CartoonSettings preview = CartoonSettingsFor(100, 55, 85, 40, 20, true);
    EXPECT_EQ(preview.smoothRadius, 6);
    EXPECT_EQ(preview.smoothPasses, 2);
    EXPECT_TRUE(CartoonSettingsFor(30, 55, 85, 0, 20, false).lineOnly);
}

std::vector<int> Plane(int w, int h, const std::function<int(int, int)>& f) {
    std::vector<int> p(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p[static_cast<size_t>(y) * w + x] = f(x, y);
    return p;
}

// A lone vertical step of 100 in luma: Sobel magnitude 400 on the two columns beside
// it, far above the edge threshold (182 at the default edge detail) and the local
// mean; both columns become ink, nothing else does.
TEST(CartoonLines, LoneStepBecomesInk) {
    const int w = 40, h = 40;
    const auto luma = Plane(w, h, [](int x, int) { return x < 20 ? 50 : 150; });
    const CartoonSettings s = CartoonSettingsFor(30, 55, 85, 40, 0, false);
    std::vector<uint8_t> labels;
    const auto ink = CartoonInkMap(luma, w, h, s, &labels);
    for (int y = 1; y < h - 1; ++y) {
        EXPECT_EQ(labels[y * w + 19], kCartoonEdge) << y;
        EXPECT_EQ(labels[y * w + 20], kCartoonEdge) << y;
        // d = Round(((175 * 400 div 182) + 55 div 5 + 20) * 0.85) = Round(353.6) > 255.
        EXPECT_EQ(ink[y * w + 19], 255) << y;
    }
    for (int y = 0; y < h; ++y)
        for (int x : {0, 5, 16, 23, 30, 39}) EXPECT_EQ(ink[y * w + x], 0) << x << "," << y;
}

// The same step repeated every two pixels: every column has magnitude 400 too, but
// the local mean is 400 as well and strong pixels need 2.4 x the mean, weak ones
// 1.2 x: a busy area draws no lines.
TEST(CartoonLines, StepsInsideBusyTextureLeaveNoInk) {
    const int w = 48, h = 40;
    const auto luma = Plane(w, h, [](int x, int) { return (x / 2) % 2 ? 150 : 50; });
    const CartoonSettings s = CartoonSettingsFor(30, 55, 85, 40, 0, false);
    const auto ink = CartoonInkMap(luma, w, h, s);
    for (int y = 8; y < h - 8; ++y)
        for (int x = 10; x < w - 10; ++x) EXPECT_EQ(ink[y * w + x], 0) << x << "," << y;
}

// Hysteresis: a step whose contrast fades from 80 at the top to 0 near the bottom.
// Rows with contrast of at least 46 are strong (4c >= 182); rows down to contrast 14
// are weak (4c >= 54) and are kept because they hang on the strong part; fainter
// rows (magnitude below 54 even with the small vertical gradient) stay bare. A separate step of contrast 30 is weak everywhere and, with no
// strong pixel to start from, leaves no ink.
TEST(CartoonLines, HysteresisKeepsWeakPixelsOnlyWhenJoinedToStrongOnes) {
    const int w = 60, h = 44;
    auto contrast = [](int y) { return std::max(0, 80 - 2 * y); };
    const auto luma = Plane(w, h, [&](int x, int y) {
        if (x >= 15 && x < 30) return 100 + contrast(y);
        if (x >= 42) return 130;
        return 100;
    });
    const CartoonSettings s = CartoonSettingsFor(30, 55, 85, 40, 0, false);
    std::vector<uint8_t> labels;
    const auto ink = CartoonInkMap(luma, w, h, s, &labels);
    auto inkAtStep = [&](int y) { return std::max(ink[y * w + 14], ink[y * w + 15]); };
    for (int y = 2; y <= 12; ++y) EXPECT_GT(inkAtStep(y), 0) << "strong row " << y;       // c >= 56
    for (int y = 20; y <= 30; ++y) EXPECT_GT(inkAtStep(y), 0) << "weak, joined row " << y;  // c 40..20
    for (int y = 36; y < h; ++y) EXPECT_EQ(inkAtStep(y), 0) << "faint row " << y;        // c <= 8
    for (int y = 0; y < h; ++y) {
        EXPECT_EQ(ink[y * w + 41], 0) << y;
        EXPECT_EQ(ink[y * w + 42], 0) << y;
        EXPECT_NE(labels[y * w + 41], kCartoonEdge);
    }
}

SharedPicture StepPicture(int w, int h, bool withHole) {
    QImage img = MakeSurface(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t c = x < w / 2 ? 0xFF303030u : 0xFFD0D0D0u;
            if (withHole && y >= h - 8) c = 0;
            reinterpret_cast<uint32_t*>(img.scanLine(y))[x] = c;
        }
    return MakeImage(img);
}

uint32_t At(const QImage& img, int x, int y) { return ConstRow(img, y)[x]; }

// Colour intensity 0: grey ink on white paper, the source's transparency kept.
TEST(CartoonEffect, LineOnlyModeDrawsGreyLinesOnWhite) {
    const SharedPicture src = StepPicture(64, 48, true);
    QImage dest = MakeSurface(64, 48);
    CartoonEffect(src, dest, 30, 55, 85, 0, 0, false);
    EXPECT_EQ(At(dest, 5, 10), 0xFFFFFFFFu);
    EXPECT_EQ(At(dest, 60, 10), 0xFFFFFFFFu);
    const uint32_t line = At(dest, 31, 10);
    EXPECT_EQ(PixA(line), 255);
    EXPECT_LT(PixR(line), 128);
    EXPECT_EQ(PixR(line), PixG(line));
    EXPECT_EQ(PixG(line), PixB(line));
    for (int x = 0; x < 64; ++x) EXPECT_EQ(At(dest, x, 45), 0u) << x;  // the hole stays transparent
}

// With "Erase background" off, only the ink is laid over the displayed picture in
// line-only mode.
TEST(CartoonEffect, LayersInkOverTheShownPicture) {
    FakeHost host;
    host.eraseBackground = false;
    host.current = tq::testing::Flat(64, 48, qRgb(10, 200, 30));
    const SharedPicture src = StepPicture(64, 48, false);
    QImage dest = MakeSurface(64, 48);
    CartoonEffect(src, dest, 30, 55, 85, 0, 0, false);
    EXPECT_EQ(At(dest, 5, 10), 0xFF0AC81Eu);
    EXPECT_EQ(At(dest, 60, 30), 0xFF0AC81Eu);
    const uint32_t line = At(dest, 31, 10);
    EXPECT_EQ(PixR(line), PixG(line));
    EXPECT_LT(PixR(line), 128);
}

// The colour mode keeps flat areas flat and boosts their colour.
TEST(CartoonEffect, ColourModeBoostsFlatAreas) {
    const SharedPicture src = tq::testing::Flat(40, 30, qRgb(100, 120, 140));
    QImage dest = MakeSurface(40, 30);
    CartoonEffect(src, dest, 30, 55, 85, 40, 20, false);
    // mean 120; saturation 1.56: 120 + 1.56 (c - 120) = 88.8, 120, 151.2 -> 89, 120, 151;
    // brightness 1.136: 101.1, 136.3, 171.5 -> 101, 136, 172.
    EXPECT_EQ(At(dest, 20, 15), 0xFF6588ACu);
}


// A preview reuses the colour layer of the last preview of the same picture with the
// same smoothing, and gives the very picture a fresh run gives: for another slider,
// another smoothing, another picture of the same size (whose layer it must not take).
TEST(CartoonEffect, PreviewsReuseTheColourLayerOnlyForTheSamePictureAndSmoothing) {
    const SharedPicture photo = tq::testing::Photo("coffee.png", 160);
    QImage other = photo->mirrored(true, false);
    const SharedPicture mirrored = MakeImage(other);
    auto preview = [](const SharedPicture& src, int p1, int p2) {
        QImage dest = MakeSurface(src->width(), src->height());
        CartoonEffect(src, dest, p1, p2, 85, 40, 20, true);
        return dest;
    };
    auto fresh = [&](const SharedPicture& src, int p1, int p2) {
        ClearCartoonSmoothing();
        const QImage out = preview(src, p1, p2);
        ClearCartoonSmoothing();
        return out;
    };
    const QImage first = fresh(photo, 30, 55), otherLines = fresh(photo, 30, 20);
    const QImage otherSmoothing = fresh(photo, 70, 55), otherPicture = fresh(mirrored, 30, 55);
    ASSERT_FALSE(first == otherLines);
    ASSERT_FALSE(first == otherSmoothing);

    ClearCartoonSmoothing();
    EXPECT_TRUE(preview(photo, 30, 55) == first);
    EXPECT_FALSE(FindCartoonSmoothing(photo, 30).isNull());
    // The same pixels in another picture object count as the same picture.
    EXPECT_FALSE(FindCartoonSmoothing(MakeImage(photo->copy()), 30).isNull());
    EXPECT_TRUE(preview(photo, 30, 20) == otherLines);
    EXPECT_TRUE(preview(photo, 70, 55) == otherSmoothing);
    EXPECT_TRUE(preview(mirrored, 70, 55) == fresh(mirrored, 70, 55));
    EXPECT_TRUE(preview(mirrored, 30, 55) == otherPicture);
    EXPECT_TRUE(FindCartoonSmoothing(photo, 30).isNull());  // replaced by the mirrored picture's
    ClearCartoonSmoothing();
}

} // namespace
