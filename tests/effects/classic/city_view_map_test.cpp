// The city view's map: its levels from the luma histogram, the sizes it works at, its
// bilinear and trilinear samplers, and the reference colours it carries the picture
// toward.
#include "classic_test_pictures.h"
#include "effects/classic/city_view_map.h"
#include "effects/classic/city_view_reference.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tq {
namespace {

using namespace classic;

OPImage Flat(int w, int h, uint32_t rgb) {
    return DrawnPicture(w, h, [rgb](int, int) { return rgb; });
}

TEST(CityViewMap, LevelsOfFlatPictures) {
    struct Case {
        const char* name;
        uint32_t rgb;
        float lo, scale, gam;
    } cases[] = {
        // Every percentile 0: mid 0.05 gives a gamma below the floor.
        {"black", 0x000000, 0.0f, 0.97f / 0.95f, 0.93f},
        // 128/255 everywhere: Lo = 0.6 * 0.50196, Scale = 0.97 / (0.95 - Lo), mid about
        // 0.300, ln 0.35 / ln 0.300 = 0.872 raised to the floor.
        {"grey 128", 0x808080, 0.301176f, 1.49501f, 0.93f},
        // 200/255: Lo 0.470588, Scale 0.97 / 0.479412, mid 0.634 >= 0.35: no gamma.
        {"light grey", 0xC8C8C8, 0.470588f, 2.02331f, 1.0f},
    };
    for (const Case& c : cases) {
        const VedutaMap map(Flat(60, 40, c.rgb), false);
        EXPECT_NEAR(map.Lo, c.lo, 1e-5) << c.name;
        EXPECT_NEAR(map.Scale, c.scale, 1e-4) << c.name;
        EXPECT_FLOAT_EQ(map.Gam, c.gam) << c.name;
        EXPECT_EQ(map.W, 60) << c.name;
        EXPECT_EQ(map.H, 40) << c.name;
        EXPECT_EQ(map.Far.size(), size_t(2400)) << c.name;
        EXPECT_FALSE(map.Regions) << c.name;
    }
}

TEST(CityViewMap, AGammaOnlyBelowALevelledMedianOf035) {
    // 15 columns of 40 black, the rest at byte 90: p01 0, p50 and p99 at 90/255, so
    // Lo 0, Scale 0.97 / 0.95 and mid = 0.35294 * 1.02105 = 0.36037: no gamma.
    const OPImage above = DrawnPicture(40, 40, [](int x, int) { return x < 15 ? 0x000000u : 0x5A5A5Au; });
    EXPECT_FLOAT_EQ(VedutaMap(above, false).Gam, 1.0f);
    // At byte 84: mid = 0.32941 * 1.02105 = 0.33635, ln 0.35 / ln 0.33635 = 0.9634.
    const OPImage below = DrawnPicture(40, 40, [](int x, int) { return x < 15 ? 0x000000u : 0x545454u; });
    EXPECT_NEAR(VedutaMap(below, false).Gam, std::log(0.35f) / std::log(84 / 255.0f * 0.97f / 0.95f), 1e-5);
}

TEST(CityViewMap, SizesOfTheMapAndOfThePaletteStatistics) {
    struct Case {
        int w, h;
        double limit;
        int w2, h2;
    } cases[] = {
        {800, 600, 800, 800, 600},   // at most 800: its own size
        {801, 10, 800, 800, 10},
        {4000, 3, 800, 800, 2},      // Round(0.6) = 1 raised to 2
        {800, 2, 200, 200, 2},       // the palette picture of that map
        {200, 150, 200, 200, 150},   // at most 200: its own pixels
        {3000, 2000, 800, 800, 533},
    };
    for (const Case& c : cases) {
        int32_t w2 = 0, h2 = 0;
        CityViewReducedSize(c.w, c.h, c.limit, w2, h2);
        EXPECT_EQ(w2, c.w2) << c.w << "x" << c.h << " at " << c.limit;
        EXPECT_EQ(h2, c.h2) << c.w << "x" << c.h << " at " << c.limit;
    }
    const VedutaMap map(Flat(4000, 3, 0x4080C0), false);
    EXPECT_EQ(map.W, 800);
    EXPECT_EQ(map.H, 2);
    EXPECT_EQ(map.Table.size(), size_t(kCityLatticeValues));
}

TEST(CityViewMap, AtSamplesBetweenPixelCentresAndClampsAtTheBorder) {
    VedutaMap map(Flat(4, 3, 0x808080), false);
    for (int i = 0; i < 12; ++i) map.Far[size_t(i)] = float(i);
    EXPECT_FLOAT_EQ(map.At(map.Far, 0, 0), 0.0f);    // top-left element
    EXPECT_FLOAT_EQ(map.At(map.Far, 1, 1), 11.0f);   // bottom-right element
    EXPECT_FLOAT_EQ(map.At(map.Far, -3, 7), 8.0f);   // clamped: bottom-left
    // (0.5, 0.5): x = 1.5, y = 1: halfway between elements 5 and 6.
    EXPECT_FLOAT_EQ(map.At(map.Far, 0.5f, 0.5f), 5.5f);
    // (0.25, 0.5): x = 0.5, y = 1 -> 4.5; (0.5, 2/3): x 1.5, y 1.5 -> 7.5.
    EXPECT_FLOAT_EQ(map.At(map.Far, 0.25f, 0.5f), 4.5f);
    EXPECT_NEAR(map.At(map.Far, 0.5f, 2 / 3.0f), 7.5f, 1e-5);
}

TEST(CityViewMap, TableAtReadsTheLatticeTrilinearly) {
    // A lattice whose every value is its own element index.
    std::vector<float> table(static_cast<size_t>(kCityLatticeValues));
    for (size_t i = 0; i < table.size(); ++i) table[i] = float(i);
    auto element = [](int r, int g, int b) { return float(((r * 33 + g) * 33 + b) * 3); };
    float r, g, b;
    TableAt(table, 1, 1, 1, r, g, b);
    EXPECT_EQ(r, element(32, 32, 32));
    EXPECT_EQ(g, element(32, 32, 32) + 1);
    EXPECT_EQ(b, element(32, 32, 32) + 2);
    TableAt(table, 0, 0, 0, r, g, b);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(b, 2.0f);
    TableAt(table, 2, -1, 7, r, g, b);  // clamped to (1, 0, 1)
    EXPECT_EQ(r, element(32, 0, 32));
    // Halfway between points 16 and 17 of blue: the mean of the two.
    TableAt(table, 0.5f, 0.5f, 16.5f / 32, r, g, b);
    EXPECT_NEAR(r, (element(16, 16, 16) + element(16, 16, 17)) / 2, 1e-2);
}

TEST(CityViewMap, TheLatticeCarriesColoursTowardTheCityView) {
    // A picture of saturated magenta and green has no city-view colour: the lattice
    // moves both toward the reference (less saturated) and keeps values in 0..1.
    const OPImage img = DrawnPicture(64, 64, [](int x, int) { return x < 32 ? 0xE020E0u : 0x20E020u; });
    const VedutaMap map(img, false);
    ASSERT_EQ(map.Table.size(), size_t(kCityLatticeValues));
    for (float v : map.Table) ASSERT_TRUE(v >= 0 && v <= 1) << v;
    float r, g, b;
    TableAt(map.Table, 0xE0 / 255.0f, 0x20 / 255.0f, 0xE0 / 255.0f, r, g, b);
    EXPECT_LT(std::max(r, b) - g, 0xE0 / 255.0f - 0x20 / 255.0f - 0.1f) << r << " " << g << " " << b;
}

TEST(CityViewReference, SizesFirstColoursAndCharacter) {
    const std::vector<uint8_t>& ref = CityViewReference();
    ASSERT_EQ(ref.size(), size_t(13800));
    struct Set {
        const char* name;
        int first, count;
        double mean[3];
        double lumaLo, lumaHi;
        uint8_t head[4][3];
    } sets[] = {
        {"sky", 0, 1400, {157, 185, 200}, 139, 227,
         {{140, 168, 186}, {183, 203, 207}, {147, 184, 211}, {155, 182, 203}}},
        {"water", 1400, 800, {103, 124, 110}, 69, 173,
         {{98, 120, 112}, {115, 138, 137}, {126, 151, 150}, {124, 145, 116}}},
        {"rest", 2200, 2400, {98, 86, 57}, 10, 204, {{57, 78, 48}, {102, 66, 7}, {157, 80, 27}, {53, 28, 7}}},
    };
    for (const Set& s : sets) {
        double sum[3] = {0, 0, 0};
        int blueAhead = 0;
        for (int i = 0; i < s.count; ++i) {
            const uint8_t* c = ref.data() + size_t(s.first + i) * 3;
            if (i < 4)
                for (int k = 0; k < 3; ++k) EXPECT_EQ(c[k], s.head[i][k]) << s.name << " colour " << i;
            for (int k = 0; k < 3; ++k) sum[k] += c[k];
            const double luma = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
            EXPECT_GE(luma, s.lumaLo) << s.name << " colour " << i;
            EXPECT_LE(luma, s.lumaHi) << s.name << " colour " << i;
            if (c[2] > c[0] + 10) ++blueAhead;
        }
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(sum[k] / s.count, s.mean[k], 1.5) << s.name << " channel " << k;
        if (s.first == 0) EXPECT_NEAR(blueAhead / 1400.0, 0.94, 0.005);
    }
    // Read once: the same bytes on a second call.
    EXPECT_EQ(&CityViewReference(), &ref);
}

} // namespace
} // namespace tq
