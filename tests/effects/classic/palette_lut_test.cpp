/*
 * Checks the table that maps a colour to the nearest paint mixture: how many mixtures a palette
 * gives and in what order, how they are mixed and shaded, and how the 21 x 21 x 21 colour grid is
 * read between its points. Most expected values are worked out by hand from small palettes or from
 * a made-up grid. The last test covers the shared cache, which is state common to the whole
 * process, so it empties the cache before and after and counts builds relative to a starting
 * value.
 */
#include "effects/classic/palette_lut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace tq;
using namespace tq::classic;

namespace {

CPStyle PaletteStyle(int tubes, int steps, float divisionism = 0) {
    CPStyle s;
    CPStyleDefaults(s);
    uint32_t colours[16];
    // All 16 colours are filled in, though only the first tubes of them are handed on. The
    // products are formed before the exclusive or: i = 5 gives 0x4B4B4B ^ 0x305070 = 0x7B1B3B.
    for (int i = 0; i < 16; ++i) colours[i] = 0x0F0F0Fu * uint32_t(i) ^ 0x305070u * uint32_t(i & 3);
    CPSetPalette(s, colours, tubes);
    s.MixSteps = steps;
    s.Divisionism = divisionism;
    return s;
}

} // namespace

TEST(PaletteLUT, MixtureCounts) {
    struct Case {
        int tubes, steps;
        size_t mixes;
    };
    // n + n (n - 1) (s - 1) / 2.
    const Case cases[] = {{16, 1, 16}, {16, 4, 376}, {3, 2, 6}, {1, 4, 1}, {2, 0, 2}};
    // Sixteen tubes in 4 steps give 16 + 16 * 15 * 3 / 2 = 376. Zero steps must count as one: the
    // formula taken literally would give 2 - 1 = 1 for two tubes, but both pure tubes are
    // expected.
    for (const Case& c : cases) {
        const PaletteLUT lut = BuildPaletteLUT(PaletteStyle(c.tubes, c.steps));
        EXPECT_EQ(lut.Mixes.size(), c.mixes) << c.tubes << "/" << c.steps;
        EXPECT_EQ(lut.Tubes.size(), size_t(c.tubes));
        EXPECT_EQ(lut.Colors.size(), size_t(21 * 21 * 21 * 3));
        EXPECT_EQ(lut.BestMix.size(), size_t(21 * 21 * 21));
    }
    // Order: each pure tube, then its mixtures with the later tubes.
    const PaletteLUT lut = BuildPaletteLUT(PaletteStyle(3, 3));
    const int expected[][2] = {{0, 0}, {0, 1}, {0, 1}, {0, 2}, {0, 2}, {1, 1}, {1, 2}, {1, 2}, {2, 2}};
    ASSERT_EQ(lut.Mixes.size(), 9u);
    for (int m = 0; m < 9; ++m) {
        EXPECT_EQ(lut.Mixes[m].I, expected[m][0]) << m;
        EXPECT_EQ(lut.Mixes[m].J, expected[m][1]) << m;
    }
    EXPECT_NEAR(lut.Mixes[1].W, 2.0f / 3, 1e-6);
    EXPECT_NEAR(lut.Mixes[2].W, 1.0f / 3, 1e-6);
}

TEST(PaletteLUT, NoPaletteGivesEmptyArrays) {
    const PaletteLUT lut = BuildPaletteLUT(PaletteStyle(0, 4));
    EXPECT_TRUE(lut.Colors.empty());
    EXPECT_TRUE(lut.BestMix.empty());
    EXPECT_TRUE(lut.Mixes.empty());
    EXPECT_TRUE(lut.Tubes.empty());
}

TEST(PaletteLUT, MixingInLogAndLinearSpace) {
    CPStyle s;
    CPStyleDefaults(s);
    const uint32_t colours[] = {0xFFFFFF, 0x000000};
    CPSetPalette(s, colours, 2);
    s.MixSteps = 2;
    // White is linear 1, black floors at 0.004; the half mixture:
    const PaletteLUT geometric = BuildPaletteLUT(s);
    ASSERT_EQ(geometric.Mixes.size(), 3u);
    EXPECT_NEAR(geometric.Tubes[1][0], 0.004f, 1e-7);
    // Mixing in log space gives the geometric mean, sqrt(1 * 0.004) = 0.063. The floor under black
    // matters here: with a true 0 every mixture with black would be black.
    EXPECT_NEAR(geometric.Mixes[1].R, std::sqrt(0.004), 1e-6);
    EXPECT_NEAR(geometric.Mixes[1].Y, std::sqrt(0.004), 1e-6);
    s.Divisionism = 1;
    const PaletteLUT linear = BuildPaletteLUT(s);
    // With full divisionism the mean is taken in linear light: (1 + 0.004) / 2 = 0.502, far
    // lighter than the 0.063 above.
    EXPECT_NEAR(linear.Mixes[1].G, 0.502f, 1e-6);
    // Grey shades of black and white: every grid grey can be mixed exactly.
    const size_t mid = size_t((10 * 21 + 10) * 21 + 10);
    EXPECT_NEAR(geometric.Colors[mid * 3], 0.5f, 1e-4);
}

TEST(PaletteLUT, MixShadeTowardWhiteAndBlack) {
    PaintMix m;
    m.R = 0.2f, m.G = 0.4f, m.B = 0.1f;
    m.Y = 0.2126f * 0.2f + 0.7152f * 0.4f + 0.0722f * 0.1f;
    float r, g, b;
    MixShade(m, r, g, b, 1.0f);  // k = 1: white
    EXPECT_NEAR(r, 1.0f, 1e-5);
    EXPECT_NEAR(b, 1.0f, 1e-5);
    MixShade(m, r, g, b, 0.0f);  // k = 0: black
    EXPECT_EQ(r, 0.0f);
    // The fourth argument is the luminance wanted. Half of m.Y halves every channel, so green goes
    // from linear 0.4 to 0.2 before the sRGB curve is applied.
    MixShade(m, r, g, b, m.Y / 2);  // half of every channel, then encoded
    EXPECT_NEAR(g, 1.055 * std::pow(0.2, 1 / 2.4) - 0.055, 1e-5);
}

TEST(PaletteLUT, LookupClampsAndReachesTheLastCell) {
    std::vector<float> colors(size_t(21 * 21 * 21) * 3);
    for (int r = 0; r <= 20; ++r)
        for (int g = 0; g <= 20; ++g)
            for (int b = 0; b <= 20; ++b) {
                const size_t i = size_t((r * 21 + g) * 21 + b) * 3;
                colors[i] = r * 0.01f, colors[i + 1] = g * 0.02f, colors[i + 2] = b * b * 0.001f;
            }
    float r, g, b;
    // An input of 1 falls on grid point 20, which has no point after it, so the cell below is read
    // at its far end. Blue there is 20 * 20 * 0.001 = 0.4.
    PaletteLookup(colors, r, g, b, 1.0f, 1.0f, 1.0f);  // cell 19, fraction 1
    EXPECT_NEAR(r, 0.2f, 1e-6);
    EXPECT_NEAR(g, 0.4f, 1e-6);
    EXPECT_NEAR(b, 0.4f, 1e-6);
    float r2, g2, b2;
    PaletteLookup(colors, r2, g2, b2, 3.0f, 7.5f, 1.0001f);
    EXPECT_EQ(r2, r);
    EXPECT_EQ(g2, g);
    EXPECT_EQ(b2, b);
    PaletteLookup(colors, r, g, b, -2.0f, -0.1f, 0.0f);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(b, 0.0f);
    // Between grid points: linear along r and g, along b the chord of b^2.
    PaletteLookup(colors, r, g, b, 0.125f, 0.525f, 0.525f);  // 2.5, 10.5, 10.5 grid units
    EXPECT_NEAR(r, 0.025f, 1e-6);
    EXPECT_NEAR(g, 0.21f, 1e-6);
    // The chord gives 0.1105 where the curve itself has 0.11025; the tolerance is small enough to
    // tell them apart.
    EXPECT_NEAR(b, (100 + 121) * 0.001f / 2, 1e-6);
}

TEST(PaletteLUT, KeysAndTheSharedCache) {
    CPStyle a = PaletteStyle(3, 4), b = a;
    b.RMax = 7, b.Contrast = 0.9f, b.Seed = 99;  // other fields do not matter
    EXPECT_EQ(PaletteKey(a), PaletteKey(b));
    EXPECT_EQ(PaletteKey(a).substr(0, 4), "4/0/");
    // Four characters of prefix, then six hex digits for each of the three tubes.
    EXPECT_EQ(PaletteKey(a).size(), 4u + 18u);
    CPStyle c = a;
    c.Divisionism = 0.5f;
    EXPECT_EQ(PaletteKey(c).substr(0, 4), "4/1/");
    const CPStyle oil = CPStylePreset("swirlane");
    EXPECT_EQ(PaletteKey(oil), "2/0/F5C518E8891FC08A35D23A269E2A3B5BAA4A1F6B523056B01E2F7A162338F4EFDC");

    ClearPaletteCacheForTesting();
    // Both threads ask for equal keys on an empty cache, so a second build or a second table would
    // show up below.
    const int before = PaletteBuildsForTesting();
    std::shared_ptr<const PaletteLUT> ta, tb;
    std::thread t1([&] { ta = FetchPaletteLUT(a); });
    std::thread t2([&] { tb = FetchPaletteLUT(b); });
    t1.join();
    t2.join();
    EXPECT_EQ(PaletteBuildsForTesting(), before + 1);
    EXPECT_EQ(ta.get(), tb.get());
    // Another palette replaces the cache; the table held stays whole.
    const std::vector<float> kept = ta->Colors;
    const auto tc = FetchPaletteLUT(c);
    EXPECT_NE(tc.get(), ta.get());
    EXPECT_EQ(ta->Colors, kept);
    EXPECT_EQ(PaletteBuildsForTesting(), before + 2);
    // The same key again: rebuilt only because one table is cached at a time.
    EXPECT_EQ(FetchPaletteLUT(c).get(), tc.get());
    EXPECT_EQ(PaletteBuildsForTesting(), before + 2);
    ClearPaletteCacheForTesting();
}
