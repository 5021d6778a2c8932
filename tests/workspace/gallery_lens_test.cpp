#include "workspace/gallery_lens.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tq;

namespace {

// A w x h buffer whose red byte holds x and green byte holds y (opaque).
std::vector<uint32_t> Ramp(int w, int h) {
    std::vector<uint32_t> px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[size_t(y) * w + x] = MakePix(255, x, y, 0);
    return px;
}

std::vector<uint32_t> Pass(const std::vector<uint32_t>& src, int w, int h, float rsq) {
    std::vector<uint32_t> dst(src.size(), 0xDEADBEEF);
    RunLensPass({src.data(), dst.data(), w, h, rsq});
    return dst;
}

TEST(LensSampleTest, BilinearWithEightBitWeights) {
    // Two by two: 0 and 200 on the top row, 100 and 255 below (every byte).
    const std::vector<uint32_t> px = {0x00000000, 0xC8C8C8C8, 0x64646464, 0xFFFFFFFF};
    EXPECT_EQ(LensSample(px.data(), 2, 2, 0, 0), 0x00000000u);
    EXPECT_EQ(LensSample(px.data(), 2, 2, 1, 1), 0xFFFFFFFFu);
    // Half way across the top row: 200 * 128 * 256 >> 16 = 100.
    EXPECT_EQ(LensSample(px.data(), 2, 2, 0.5f, 0), 0x64646464u);
    // The middle: (0 + 200 + 100 + 255) * 128 * 128 >> 16 = 138 (138.75 cut).
    EXPECT_EQ(LensSample(px.data(), 2, 2, 0.5f, 0.5f), 0x8A8A8A8Au);
    // Outside the buffer the coordinates are clamped to the edge.
    EXPECT_EQ(LensSample(px.data(), 2, 2, -3, 7), 0x64646464u);
    EXPECT_EQ(LensSample(px.data(), 2, 2, 9, -1), 0xC8C8C8C8u);
}

TEST(LensVisibleRadiusTest, RadiusOverTheShorterSideAndAMargin) {
    // A lens of radius 220 in 440 x 440: (0.01 + 0.5)² = 0.2601.
    EXPECT_FLOAT_EQ(LensVisibleRadiusSq(220, QSizeF(440, 440)), 0.2601f);
    // The shorter side counts: 0.01 + 100 / 400 = 0.26.
    EXPECT_FLOAT_EQ(LensVisibleRadiusSq(100, QSizeF(440, 400)), 0.0676f);
}

TEST(GalleryLensTest, OutsideTheCircleIsTransparent) {
    const int w = 200, h = 200;
    const auto dst = Pass(Ramp(w, h), w, h, 0.2601f);
    // Corners: u = v = -0.5, r² = 0.5.
    EXPECT_EQ(dst[0], 0u);
    EXPECT_EQ(dst[size_t(h - 1) * w + (w - 1)], 0u);
    // (x 5, y 100): u = -0.475, r² = 0.2256, inside.
    EXPECT_NE(dst[size_t(100) * w + 5], 0u);
    // (x 0, y 100): u = -0.5, r² = 0.25, inside; (x 0, y 40): u = -0.5, v = -0.3, r² = 0.34, outside.
    EXPECT_NE(dst[size_t(100) * w + 0], 0u);
    EXPECT_EQ(dst[size_t(40) * w + 0], 0u);
    for (uint32_t p : dst) EXPECT_NE(p, 0xDEADBEEFu);
}

TEST(GalleryLensTest, MiddleIsMagnifiedByFourThirds) {
    const int w = 200, h = 200;
    const auto dst = Pass(Ramp(w, h), w, h, 0.2601f);
    // The middle pixel (100, 100): u = v = 0, sample at (99.5, 99.5): red and green
    // (99 + 100) / 2 cut to 99.
    EXPECT_EQ(dst[size_t(100) * w + 100], MakePix(255, 99, 99, 0));
    // (120, 100): u = 0.1, r² = 0.01, k = 0.755; sample x = (0.0755 + 0.5) * 200 - 0.5
    // = 114.6, weight round(0.6 * 256) = 154: (114 * 102 + 115 * 154) * 256 >> 16 = 114.
    // Twenty pixels out of the middle show what lies 15.1 pixels out: about 4/3.
    EXPECT_EQ(PixR(dst[size_t(100) * w + 120]), 114u);
    EXPECT_EQ(PixG(dst[size_t(100) * w + 120]), 99u);
    // (100, 80): v = -0.1 gives y = 84.4, weight round(0.4 * 256)
    // = 102 on 85: (84 * 154 + 85 * 102) * 256 >> 16 = 84.
    EXPECT_EQ(PixG(dst[size_t(80) * w + 100]), 84u);
}

TEST(GalleryLensTest, FringesNearTheRimOnly) {
    // A grey picture with a vertical black line: near the middle the three channels
    // agree; near the rim red and blue come from different places.
    const int w = 200, h = 200;
    std::vector<uint32_t> src(size_t(w) * h, MakePix(255, 128, 128, 128));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; x += 7) src[size_t(y) * w + x] = MakePix(255, 0, 0, 0);
    const auto dst = Pass(src, w, h, 0.2601f);
    for (int x = 90; x <= 110; ++x) {
        const uint32_t p = dst[size_t(100) * w + x];
        EXPECT_EQ(PixR(p), PixG(p)) << x;
        EXPECT_EQ(PixB(p), PixG(p)) << x;
    }
    int fringed = 0;
    for (int x = 2; x < 30; ++x) {
        const uint32_t p = dst[size_t(100) * w + x];
        if (PixR(p) != PixG(p) || PixB(p) != PixG(p)) ++fringed;
    }
    EXPECT_GT(fringed, 0);
}

TEST(GalleryLensTest, ChannelsNeverExceedAlpha) {
    // Opaque white bars on a faint, mostly transparent ground: the red and blue
    // fringe samples can land on a bar while the pixel's own alpha is low.
    const int w = 160, h = 120;
    std::vector<uint32_t> src(size_t(w) * h, MakePix(30, 30, 10, 30));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x / 3) % 2 == 0) src[size_t(y) * w + x] = 0xFFFFFFFF;
    const auto dst = Pass(src, w, h, 0.2601f);
    int lowAlphaRim = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t p = dst[size_t(y) * w + x];
            ASSERT_LE(PixR(p), PixA(p)) << x << "," << y;
            ASSERT_LE(PixG(p), PixA(p)) << x << "," << y;
            ASSERT_LE(PixB(p), PixA(p)) << x << "," << y;
            if (PixA(p) == 30 && (x < 20 || x > w - 20)) ++lowAlphaRim;
        }
    EXPECT_GT(lowAlphaRim, 0);
}

struct WindowCase {
    int pw, ph;
    QPointF magnify;
    QRectF expected;
    double scale;
};

TEST(LensSourceWindowTest, KeptInsideThePicture) {
    const QSizeF lens(440, 440);
    const WindowCase cases[] = {
        // 1:1 around the point.
        {1000, 800, {0.5, 0.5}, {280, 180, 440, 440}, 1.0},
        // Corners: the window ends at the picture's edges.
        {1000, 800, {0, 0}, {0, 0, 440, 440}, 1.0},
        {1000, 800, {1, 1}, {560, 360, 440, 440}, 1.0},
        // Rounded to whole pixels: 0.3 * 999 = 299.7 - 220 = 79.7 -> 80.
        {999, 800, {0.3, 0.5}, {80, 180, 440, 440}, 1.0},
        // Narrower than the lens: enlarged by 2 to 220 x 220 picture pixels.
        {220, 880, {0.5, 0.5}, {0, 330, 220, 220}, 2.0},
        {220, 880, {0.5, 1.0}, {0, 660, 220, 220}, 2.0},
        // Smaller both ways: scale from the tighter side (440 / 110 = 4).
        {110, 220, {0.5, 0.5}, {0, 55, 110, 110}, 4.0},
    };
    for (const WindowCase& c : cases) {
        const LensWindow win = LensSourceWindow(c.pw, c.ph, c.magnify, lens);
        EXPECT_DOUBLE_EQ(win.scale, c.scale) << c.pw << "x" << c.ph;
        EXPECT_EQ(win.source, c.expected) << c.pw << "x" << c.ph << " at " << c.magnify.x() << "," << c.magnify.y();
    }
}

} // namespace
