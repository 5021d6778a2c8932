/*
 * Checks painting styles at three levels: the preset found for a key, the key chosen for an effect
 * number, and the fold that bends that preset by five parameters held to 0..100. CPStylePreset
 * gives the unfolded values; the later tests measure CPStyleForEffect against them or against
 * numbers worked out by hand. The expected values are literals, so a deliberate change to a preset
 * or to the fold has to be repeated here. The tests share no state.
 */
#include "effects/classic/cp_style.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tq;
using namespace tq::classic;

namespace {

// The tolerance is relative, 2e-5 of the expected value, with a floor of 1e-6 so that an expected
// 0 still has some room. For 19.0737 it allows about 0.00038. Failures are reported at the line in
// this helper, so the name in what tells the calls apart.
void ExpectNear(float actual, double expected, const char* what) {
    EXPECT_NEAR(actual, expected, std::max(1e-6, std::fabs(expected) * 2e-5)) << what;
}

} // namespace

TEST(CPStyle, UnknownOrEmptyKeyGivesTheDefaults) {
    // "oils" runs past a real key and "moder" stops short of one, so a lookup that matched by
    // prefix would fail here.
    for (const char* key : {"", "oils", "nonsense", "moder"}) {
        const CPStyle s = CPStylePreset(key);
        EXPECT_EQ(s.RMax, 40.0f) << key;
        EXPECT_EQ(s.RMin, 3.0f) << key;
        EXPECT_EQ(s.PaletteCount, 0) << key;
        EXPECT_EQ(s.Brush2, -1) << key;
        EXPECT_EQ(s.Seed, 1) << key;
        EXPECT_EQ(s.VMap, nullptr) << key;
    }
}

TEST(CPStyle, KeysFoldCapitals) {
    const CPStyle oil = CPStylePreset("oil");
    for (const char* key : {"Oil", "OIL", "oIl"}) {
        const CPStyle s = CPStylePreset(key);
        EXPECT_EQ(s.Contrast, oil.Contrast) << key;
        EXPECT_EQ(s.ShadowB, oil.ShadowB) << key;
        EXPECT_EQ(s.LightTint, oil.LightTint) << key;
    }
    EXPECT_FLOAT_EQ(oil.Contrast, 0.12f);
    // Fifteen colours against the default of none proves that capitals reach a real preset; the
    // loop above would also pass if "oil" and its other spellings all gave the defaults.
    EXPECT_EQ(CPStylePreset("MODERN").PaletteCount, 15);
}

TEST(CPStyle, PresetsSetTheirFieldsAndPalettes) {
    struct Case {
        const char* key;
        int paletteCount;
        uint32_t first, last;
    };
    const Case cases[] = {{"oil", 0, 0, 0},
                          {"swirlane", 11, 0xF5C518, 0xF4EFDC},
                          {"lumisse", 10, 0xFFF7E8, 0x2C6E58},
                          {"planaro", 10, 0x2E4A7C, 0x2B2A2A},
                          {"pointelle", 10, 0xFFF6E0, 0x8CC04A},
                          {"umbrelle", 9, 0xF2E8D0, 0x5A6E8A},
                          {"brisquet", 0, 0, 0},
                          {"brumaro", 9, 0xFFE45C, 0x9A9A88},
                          {"cloisara", 11, 0xF2C12E, 0x4A2E24},
                          {"floutine", 11, 0xFBF6EA, 0x1F2638},
                          {"quietane", 10, 0xF4F0E4, 0x1E1E22},
                          {"vedutano", 12, 0xF6F0DE, 0x28241F},
                          {"modern", 15, 0xF4F0E2, 0x161616},
                          {"abstract", 15, 0xF4F0E2, 0x161616}};
    for (const Case& c : cases) {
        const CPStyle s = CPStylePreset(c.key);
        EXPECT_EQ(s.PaletteCount, c.paletteCount) << c.key;
        // Without this guard a preset with no palette would read Palette[-1]. Comparing both ends
        // also catches a list shifted against its count.
        if (c.paletteCount > 0) {
            EXPECT_EQ(s.Palette[0], c.first) << c.key;
            EXPECT_EQ(s.Palette[c.paletteCount - 1], c.last) << c.key;
        }
    }
    // A few fields that only one preset changes, and defaults it keeps.
    const CPStyle brumaro = CPStylePreset("brumaro");
    EXPECT_FLOAT_EQ(brumaro.GroundR, 0.95f);
    EXPECT_FLOAT_EQ(brumaro.GroundG, 0.9f);  // kept default
    EXPECT_FLOAT_EQ(brumaro.GroundB, 0.78f);
    EXPECT_EQ(brumaro.Brush2, 4);
    const CPStyle vedutano = CPStylePreset("vedutano");
    EXPECT_FLOAT_EQ(vedutano.Veduta, 2.0f);
    EXPECT_FLOAT_EQ(vedutano.RuledLines, 1.25f);
    EXPECT_FLOAT_EQ(vedutano.Thickness, 1.0f);  // kept default
    const CPStyle planaro = CPStylePreset("planaro");
    EXPECT_EQ(planaro.Hatch, 4);
    EXPECT_FLOAT_EQ(planaro.DefaultWeight, 5.0f);
    const CPStyle modern = CPStylePreset("modern");
    EXPECT_EQ(modern.Facets, 2);
    EXPECT_EQ(modern.CubistRound, 1);
    EXPECT_FLOAT_EQ(modern.Simplify, 0.0f);
    EXPECT_FLOAT_EQ(modern.RMax, 40.0f);  // kept default
    const CPStyle pointelle = CPStylePreset("pointelle");
    EXPECT_EQ(pointelle.SeedJitter, 1);
    EXPECT_FLOAT_EQ(pointelle.Underpaint, 12.0f);
}

TEST(CPStyle, EffectKeys) {
    const std::pair<int, const char*> cases[] = {{0, "oil"},          {507, "oil"},        {508, "modern"},
                                                 {599, "oil"},        {600, "oil"},        {601, "swirlane"},
                                                 {606, "brisquet"},   {607, "brumaro"},    {610, "quietane"},
                                                 {611, "vedutano"},   {612, "vedutano"},   {614, "vedutano"}};
    for (const auto& [effect, key] : cases) EXPECT_EQ(CPStyleKey(effect), key) << effect;
}

TEST(CPStyle, SetPaletteKeepsSixteen) {
    CPStyle s;
    CPStyleDefaults(s);
    uint32_t colours[20];
    for (int i = 0; i < 20; ++i) colours[i] = 0x010101u * uint32_t(i + 1);
    CPSetPalette(s, colours, 20);
    EXPECT_EQ(s.PaletteCount, 16);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(s.Palette[i], colours[i]);
    // A shorter palette keeps the entries behind it.
    CPSetPalette(s, colours + 4, 2);
    // Slots 0 and 1 now hold colours[4] and colours[5], while slot 2 is left over from the first
    // call. Code that walks the palette must therefore stop at PaletteCount.
    EXPECT_EQ(s.PaletteCount, 2);
    EXPECT_EQ(s.Palette[0], colours[4]);
    EXPECT_EQ(s.Palette[2], colours[2]);
}

// Effect 600 with the three parameter sets; values worked out by hand from the fold
// (oil: RMax 40, RMin 3, Threshold 0.07, DetailFocus 0.5, Saturation 1.1, tints
// 0.12 / 0.1, Relief 0.6, Specular 0.12, CanvasWeave 0.35).
TEST(CPStyle, Effect600Fold) {
    {
        // k = 0.52 * 2^(-0.125) = 0.476842; C = 0.7.
        const CPStyle s = CPStyleForEffect(600, 30, 60, 50, 50, 50);
        // 40 k. The exponent in k is (P1 - 35) / 40, here -5 / 40 = -0.125, so 40 more steps of
        // the first parameter double the radius.
        ExpectNear(s.RMax, 19.0737, "RMax");
        // 3 k * 1.6^-0.7 = 1.430526 * 0.719641
        ExpectNear(s.RMin, 1.02947, "RMin");
        // 0.07 * 2.5^-0.7 (the formula's 0.0368587)
        ExpectNear(s.Threshold, 0.0368587, "Threshold");
        ExpectNear(s.DetailFocus, 0.255, "DetailFocus");
        ExpectNear(s.Vivid, 0, "Vivid");
        ExpectNear(s.Saturation, 1.1, "Saturation");
        ExpectNear(s.ShadowTint, 0.12, "ShadowTint");
        ExpectNear(s.LightTint, 0.1, "LightTint");
        // With the last three parameters at 50, Saturation, the tints and CanvasWeave keep the
        // preset's values, but Relief and Specular are raised by 1.4: 0.6 * 1.4 = 0.84.
        ExpectNear(s.Relief, 0.84, "Relief");
        ExpectNear(s.Specular, 0.168, "Specular");
        ExpectNear(s.CanvasWeave, 0.35, "CanvasWeave");
        ExpectNear(s.FineLayer, 0, "FineLayer");
    }
    {
        // k = 0.52 * 2^1.625 = 1.603900; C = 1.2; R = 2 + 1.5 = 3.5, S = 4.9.
        const CPStyle s = CPStyleForEffect(600, 100, 100, 100, 100, 100);
        ExpectNear(s.RMax, 64.156, "RMax");
        // 3 k * 1.6^-1.2 = 4.8117 * 0.56893. A higher C makes the smallest brush smaller relative
        // to the largest.
        ExpectNear(s.RMin, 2.7375, "RMin");
        ExpectNear(s.DetailFocus, 0.08, "DetailFocus");
        ExpectNear(s.Vivid, 1, "Vivid");
        ExpectNear(s.Saturation, 1.2, "Saturation");
        ExpectNear(s.Relief, 2.94, "Relief");
        ExpectNear(s.Specular, 0.588, "Specular");
        ExpectNear(s.CanvasWeave, 0.7, "CanvasWeave");
        ExpectNear(s.FineLayer, 1, "FineLayer");
    }
    {
        // k = 0.52 * 2^-0.875 = 0.283532.
        const CPStyle s = CPStyleForEffect(600, 0, 0, 0, 0, 0);
        ExpectNear(s.RMax, 11.3413, "RMax");
        ExpectNear(s.Vivid, -0.6, "Vivid");
        // The fold scales the distance from 1, not the value: 1.1 becomes 1 + 0.1 * 0 = 1 here and
        // 1 + 0.1 * 2 = 1.2 at 100.
        ExpectNear(s.Saturation, 1, "Saturation");
        ExpectNear(s.ShadowTint, 0, "ShadowTint");
        ExpectNear(s.JitterH, 0, "JitterH");
        ExpectNear(s.Relief, 0, "Relief");
        ExpectNear(s.Specular, 0, "Specular");
        ExpectNear(s.CanvasWeave, 0, "CanvasWeave");
    }
}

TEST(CPStyle, FineLayerOnlyForOilAndOnlyAboveSeventy) {
    // (85 - 70) / 30 = 0.5. Below 70 the result stays at 0 instead of going negative, and 250
    // counts as 100, which gives 30 / 30 = 1.
    EXPECT_FLOAT_EQ(CPStyleForEffect(600, 50, 85, 50, 50, 50).FineLayer, 0.5f);
    EXPECT_FLOAT_EQ(CPStyleForEffect(600, 50, 70, 50, 50, 50).FineLayer, 0.0f);
    EXPECT_FLOAT_EQ(CPStyleForEffect(600, 50, 10, 50, 50, 50).FineLayer, 0.0f);
    EXPECT_FLOAT_EQ(CPStyleForEffect(600, 50, 250, 50, 50, 50).FineLayer, 1.0f);
    EXPECT_FLOAT_EQ(CPStyleForEffect(601, 50, 100, 50, 50, 50).FineLayer, 0.0f);
}

TEST(CPStyle, RadiusFactorDependsOnThePresetRadius) {
    // At P1 = 35 the power term is 1: the factor itself remains.
    struct Case {
        int effect;
        float baseRMax, factor;
    };
    // Large radii are cut to 0.52 while small ones are nearly spared: 40 becomes 20.8, 10 becomes
    // 9 and 6.5 stays. The base radii are written out here, so a changed preset RMax must be
    // changed here too.
    const Case cases[] = {{600, 40, 0.52f}, {606, 50, 0.52f}, {607, 55, 0.52f}, {603, 10, 0.9f}, {604, 6.5f, 1.0f}};
    for (const Case& c : cases) EXPECT_NEAR(CPStyleForEffect(c.effect, 35, 50, 50, 50, 50).RMax, c.baseRMax * c.factor, 1e-4) << c.effect;
}

TEST(CPStyle, ParametersOutsideTheRangeAreHeld) {
    const CPStyle low = CPStyleForEffect(602, -5, -5, -5, -5, -5), zero = CPStyleForEffect(602, 0, 0, 0, 0, 0);
    const CPStyle high = CPStyleForEffect(602, 250, 250, 250, 250, 250), full = CPStyleForEffect(602, 100, 100, 100, 100, 100);
    // Equality is exact because the parameters are expected to be held before any arithmetic, so
    // that -5 and 0 go through identical steps.
    for (const auto& [a, b] : {std::pair{&low, &zero}, std::pair{&high, &full}}) {
        EXPECT_EQ(a->RMax, b->RMax);
        EXPECT_EQ(a->RMin, b->RMin);
        EXPECT_EQ(a->Threshold, b->Threshold);
        EXPECT_EQ(a->Vivid, b->Vivid);
        EXPECT_EQ(a->Relief, b->Relief);
        EXPECT_EQ(a->CanvasWeave, b->CanvasWeave);
    }
}

TEST(CPStyle, FoldKeepsTheOtherFields) {
    const CPStyle before = CPStylePreset("vedutano");
    // Effect 611 maps to the vedutano key, which makes the two styles comparable. The parameters
    // sit far from the middle, so a field the fold should leave alone would visibly move.
    const CPStyle after = CPStyleForEffect(611, 90, 10, 90, 90, 90);
    EXPECT_EQ(after.Veduta, before.Veduta);
    EXPECT_EQ(after.PaletteCount, before.PaletteCount);
    EXPECT_EQ(after.Palette[5], before.Palette[5]);
    EXPECT_EQ(after.MaxLen, before.MaxLen);
    EXPECT_EQ(after.Simplify, before.Simplify);
    EXPECT_EQ(after.JitterV, before.JitterV);  // colour leaves JitterV alone
}
