#include "brushes/region_model.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

constexpr uint32_t kSky = 0xFF4080E0u;    // features (-64, 96, 46.9)
constexpr uint32_t kEarth = 0xFFA06030u;  // features (64, -48, 27.7)

struct RegionBlock {
    int w, h;
    PixelWords col;
    BytePlane hole;
    RegionBlock(int w_, int h_, uint32_t c) : w(w_), h(h_), col(size_t(w_) * h_, c), hole(col.size(), 0) {}
    size_t At(int x, int y) const { return size_t(y) * w + x; }
    void HoleRect(int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) hole[At(x, y)] = 1;
    }
    RegionVerdict Run(BytePlane& p0, BytePlane& lab) {
        Feature c1{}, c2{};
        RegionVerdict v = RegionVerdict::Holds;
        const bool holds = Regions(col.data(), hole.data(), w, h, 10, nullptr, p0, lab, c1, c2, &v);
        EXPECT_EQ(holds, v == RegionVerdict::Holds);
        return v;
    }
};

TEST(RegionModel, TwoFlatColoursHoldWithARampAcrossTheHole) {
    RegionBlock b(80, 80, kSky);
    for (int y = 40; y < 80; ++y)
        for (int x = 0; x < 80; ++x) b.col[b.At(x, y)] = kEarth;
    b.HoleRect(36, 28, 44, 52);  // a vertical stroke across the border
    BytePlane p0, lab;
    ASSERT_EQ(b.Run(p0, lab), RegionVerdict::Holds);
    ASSERT_EQ(p0.size(), b.col.size());
    const int top = p0[b.At(40, 5)], bottom = p0[b.At(40, 75)];
    EXPECT_TRUE((top == 255 && bottom == 0) || (top == 0 && bottom == 255)) << top << " " << bottom;
    EXPECT_EQ(p0[b.At(20, 39)], top);  // three of its five smoothed rows are sky
    EXPECT_EQ(p0[b.At(20, 40)], bottom);
    // Down the hole's middle column the probability moves steadily from one class to the other.
    int previous = p0[b.At(40, 27)];
    for (int y = 28; y < 52; ++y) {
        const int v = p0[b.At(40, y)];
        if (top == 255)
            EXPECT_LE(v, previous) << y;
        else
            EXPECT_GE(v, previous) << y;
        previous = v;
    }
    const int middle = p0[b.At(40, 40)];
    EXPECT_GT(middle, 40);
    EXPECT_LT(middle, 215);
    EXPECT_EQ(lab[b.At(40, 40)], 255);  // hole pixels are undecided
}

TEST(RegionModel, FailuresNameTheirTest) {
    BytePlane p0, lab;
    {
        RegionBlock b(80, 80, kSky);  // uniform
        b.HoleRect(30, 30, 50, 50);
        EXPECT_NE(b.Run(p0, lab), RegionVerdict::Holds);
        EXPECT_TRUE(p0.empty());
    }
    {
        RegionBlock b(100, 100, kSky);  // checkerboard of 10-pixel squares
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                if (((x / 10) + (y / 10)) & 1) b.col[b.At(x, y)] = kEarth;
        b.HoleRect(40, 40, 60, 60);
        EXPECT_EQ(b.Run(p0, lab), RegionVerdict::ClassesAlternate);
    }
    {
        RegionBlock b(8, 8, kSky);  // too small for 64 ring pixels
        for (int y = 5; y < 8; ++y)
            for (int x = 0; x < 8; ++x) b.col[b.At(x, y)] = kEarth;
        b.HoleRect(0, 0, 2, 2);
        EXPECT_EQ(b.Run(p0, lab), RegionVerdict::FewRingPixels);
    }
    {
        // Two classes in the ring, but a hole in the block's corner has only a few
        // pixels 2 to 3 pixels away from it.
        RegionBlock b(80, 80, kSky);
        for (int y = 6; y < 80; ++y)
            for (int x = 0; x < 80; ++x) b.col[b.At(x, y)] = kEarth;
        b.HoleRect(0, 0, 2, 2);
        EXPECT_EQ(b.Run(p0, lab), RegionVerdict::FewInnerPixels);
    }
}

TEST(RegionModel, CoarseLabelsNeedTwiceTheDistance) {
    const Feature c1{0, 0, 0}, c2{30, 0, 0};
    // Features (r - g, b - g, 0.4 * mean): pure red steps move the first component by
    // r and the third by 0.4 r / 3.
    const PixelWords colours = {0xFF000000u, 0xFF1E0000u, 0xFF0F0000u, 0xFF000000u};
    const BytePlane hole = {0, 0, 0, 1};
    const BytePlane lab = CoarseLabels(colours.data(), hole.data(), 4, c1, c2);
    EXPECT_EQ(lab[0], 0);
    EXPECT_EQ(lab[1], 1);
    EXPECT_EQ(lab[2], 255);
    EXPECT_EQ(lab[3], 255);
}

TEST(RegionModel, SmoothKnownAveragesOnlyKnownPixels) {
    const int w = 5, h = 1;
    const PixelWords px = {0xFF000010u, 0xFF000020u, 0xFFFFFFFFu, 0xFF000031u, 0xFF000040u};
    const BytePlane hole = {0, 0, 1, 0, 0};
    const PixelWords s = SmoothKnown(px.data(), hole.data(), w, h);
    EXPECT_EQ(s[0], 0xFF000018u);  // (0x10 + 0x20 + 1) div 2: the hole pixel does not count
    EXPECT_EQ(s[1], 0xFF000020u);  // (0x10 + 0x20 + 0x31 + 1) div 3
    EXPECT_EQ(s[2], 0u);
}

} // namespace
} // namespace tq

namespace tq {
namespace {

TEST(RegionModel, SmoothKnownMatchesThePlainSquareLoop) {
    const int w = 37, h = 23;
    PixelWords px(size_t(w) * h);
    BytePlane hole(px.size());
    uint32_t s = 12345;
    for (size_t i = 0; i < px.size(); ++i) {
        s = s * 1664525u + 1013904223u;
        px[i] = s;
        hole[i] = (s >> 29) == 0 ? 1 : 0;
    }
    const PixelWords fast = SmoothKnown(px.data(), hole.data(), w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            uint32_t expected = 0;
            if (!hole[i]) {
                int sum[4] = {0, 0, 0, 0}, n = 0;
                for (int yy = std::max(y - 2, 0); yy <= std::min(y + 2, h - 1); ++yy)
                    for (int xx = std::max(x - 2, 0); xx <= std::min(x + 2, w - 1); ++xx) {
                        const size_t j = size_t(yy) * w + xx;
                        if (hole[j]) continue;
                        for (int k = 0; k < 4; ++k) sum[k] += int((px[j] >> (8 * k)) & 0xFF);
                        ++n;
                    }
                for (int k = 0; k < 4; ++k) expected |= uint32_t((sum[k] + n / 2) / n) << (8 * k);
            }
            ASSERT_EQ(fast[i], expected) << x << "," << y;
        }
}

} // namespace
} // namespace tq
