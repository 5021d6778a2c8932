// The filter chain's parameters: the defaults and the mapping of the five sliders.
#include "effects/filterchain/chain_params.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

// Every field of the defaults, as listed for the looks.
void ExpectDefaults(const ChainParams& p, float sat) {
    // Non-fatal checks, so one run lists every field that moved. The float comparisons allow a few
    // units in the last place, which absorbs the rounding of a slider's multiplication.
    EXPECT_EQ(p.Seed, 1);
    EXPECT_FLOAT_EQ(p.Size, 1.0f);
    EXPECT_FLOAT_EQ(p.Pre, 0.75f);
    EXPECT_EQ(p.BilN, 1);
    EXPECT_FLOAT_EQ(p.BilRange, 0.2f);
    EXPECT_FLOAT_EQ(p.BilSpace, 3.65f);
    EXPECT_FLOAT_EQ(p.FlowSigma, 2.6f);
    EXPECT_FLOAT_EQ(p.DabLen, 10.8f);
    EXPECT_FLOAT_EQ(p.DabPen, 0.72f);
    EXPECT_FLOAT_EQ(p.DabWidth, 1.87f);
    EXPECT_FLOAT_EQ(p.DabNoise, 0.08f);
    EXPECT_FLOAT_EQ(p.DabEdge, 0.42f);
    EXPECT_FLOAT_EQ(p.Soften, 1.5f);
    EXPECT_FLOAT_EQ(p.SharpR, 0.53f);
    EXPECT_FLOAT_EQ(p.SharpA, 1.58f);
    EXPECT_FLOAT_EQ(p.EdgeR, 2.5f);
    EXPECT_FLOAT_EQ(p.EdgeA, 0.0f);
    EXPECT_FLOAT_EQ(p.ShiftA, -4.0f);
    // The one default that differs between the looks, hence a parameter: 1.0 for watercolour, 1.15
    // for illustration.
    EXPECT_FLOAT_EQ(p.Sat, sat);
    EXPECT_FLOAT_EQ(p.Ink, 1.0f);
    EXPECT_FLOAT_EQ(p.LineFlow, 2.8f);
    EXPECT_FLOAT_EQ(p.LineW, 1.1f);
    EXPECT_FLOAT_EQ(p.LineRho, 0.9988f);
    EXPECT_FLOAT_EQ(p.LineEps, 0.006f);
    EXPECT_FLOAT_EQ(p.LinePhi, 160.0f);
    EXPECT_FLOAT_EQ(p.LineSmooth, 5.0f);
    EXPECT_FLOAT_EQ(p.Lift, 14.8f);
    EXPECT_FLOAT_EQ(p.LiftTo, 40.0f);
}

// 50 is the neutral position of each slider. Checking the plain defaults and the mapped ones
// against the same list shows that the mapping adds nothing of its own there.
TEST(ChainParams, AllSlidersAtFiftyGiveTheDefaults) {
    ExpectDefaults(ChainDefaults(false), 1.0f);
    ExpectDefaults(ChainDefaults(true), 1.15f);
    ExpectDefaults(ChainParamsFor(false, 50, 50, 50, 50, 50), 1.0f);
    ExpectDefaults(ChainParamsFor(true, 50, 50, 50, 50, 50), 1.15f);
}

// The expected values follow 2^((p - 50) / 50): 25 gives 2^-0.5 = 0.7071 and 75 gives 2^0.5 =
// 1.4142. Outside 0 to 100 the end value holds, so -20 acts as 0 and 140 as 100.
TEST(ChainParams, TheFactorDoublesAndHalvesAndHoldsItsRange) {
    const struct {
        int p;
        float f;
    } cases[] = {{0, 0.5f}, {25, 0.70710678f}, {50, 1.0f}, {75, 1.41421356f}, {100, 2.0f}, {-20, 0.5f}, {140, 2.0f}};
    for (const auto& c : cases) EXPECT_NEAR(ChainFactor(c.p), c.f, 1e-6) << c.p;
}

// Moves one slider at a time and leaves the rest at 50, so a changed field can be put down to that
// slider.
TEST(ChainParams, EachSliderActsOnItsFields) {
    // P1: the scale.
    EXPECT_FLOAT_EQ(ChainParamsFor(false, 0, 50, 50, 50, 50).Size, 0.5f);
    EXPECT_FLOAT_EQ(ChainParamsFor(true, 100, 50, 50, 50, 50).Size, 2.0f);
    // P2 = 0: no bilateral pass, half the pre-blur; 100: one and a half, twice the range.
    for (bool ill : {false, true}) {
        const ChainParams off = ChainParamsFor(ill, 50, 0, 50, 50, 50);
        // The pass count is a switch, 0 at the bottom and 1 at both 50 and 100, while the range
        // grows with the slider: 0, 0.2, 0.4. The pre-blur goes 0.75 * 0.5 = 0.375 to 0.75 * 1.5 =
        // 1.125.
        EXPECT_EQ(off.BilN, 0);
        EXPECT_FLOAT_EQ(off.Pre, 0.375f);
        EXPECT_FLOAT_EQ(off.BilRange, 0.0f);
        const ChainParams full = ChainParamsFor(ill, 50, 100, 50, 50, 50);
        EXPECT_EQ(full.BilN, 1);
        EXPECT_FLOAT_EQ(full.Pre, 1.125f);
        EXPECT_FLOAT_EQ(full.BilRange, 0.4f);
    }
    // P3: the dab length (watercolour) or the line width (illustration).
    EXPECT_FLOAT_EQ(ChainParamsFor(false, 50, 50, 100, 50, 50).DabLen, 21.6f);
    // The same slider must leave the other look's field at its default, so each look is checked
    // for both fields.
    EXPECT_FLOAT_EQ(ChainParamsFor(false, 50, 50, 100, 50, 50).LineW, 1.1f);
    EXPECT_FLOAT_EQ(ChainParamsFor(true, 50, 50, 0, 50, 50).LineW, 0.55f);
    EXPECT_FLOAT_EQ(ChainParamsFor(true, 50, 50, 0, 50, 50).DabLen, 10.8f);
    // P5: saturation from the look's base.
    EXPECT_FLOAT_EQ(ChainParamsFor(false, 50, 50, 50, 50, 0).Sat, 0.0f);
    // Saturation doubles at 100 from the look's own base: 1.0 becomes 2.0 and 1.15 becomes 2.3.
    // Unlike the factor sliders it reaches 0 at the bottom, not half.
    EXPECT_FLOAT_EQ(ChainParamsFor(false, 50, 50, 50, 50, 100).Sat, 2.0f);
    EXPECT_FLOAT_EQ(ChainParamsFor(true, 50, 50, 50, 50, 100).Sat, 2.3f);
}

// The sharpening climbs from 0 through 0.79 at 25 to its default 1.58 at 50 and stays there. The
// edge amount changes sign at 50: -0.6, -0.3, 0, then up to 1.5 at 100, a steeper slope above the
// middle than below.
TEST(ChainParams, TheWatercolourFourthSliderSharpensOrSoftens) {
    const ChainParams zero = ChainParamsFor(false, 50, 50, 50, 0, 50);
    EXPECT_FLOAT_EQ(zero.SharpA, 0.0f);
    EXPECT_FLOAT_EQ(zero.EdgeA, -0.6f);
    const ChainParams half = ChainParamsFor(false, 50, 50, 50, 25, 50);
    EXPECT_FLOAT_EQ(half.SharpA, 0.79f);
    EXPECT_FLOAT_EQ(half.EdgeA, -0.3f);
    const ChainParams full = ChainParamsFor(false, 50, 50, 50, 100, 50);
    EXPECT_FLOAT_EQ(full.SharpA, 1.58f);
    EXPECT_FLOAT_EQ(full.EdgeA, 1.5f);
    // The illustration's lines stay as they are.
    EXPECT_FLOAT_EQ(full.Ink, 1.0f);
    EXPECT_FLOAT_EQ(full.LineEps, 0.006f);
}

// Ink is already 0.5 at 10 and full at 50, so its rise is confined to the lower part of the
// slider. LinePhi follows the doubling factor instead: 160 * 0.5 = 80 and 160 * 2 = 320.
TEST(ChainParams, TheIllustrationFourthSliderSetsTheInk) {
    const ChainParams zero = ChainParamsFor(true, 50, 50, 50, 0, 50);
    EXPECT_FLOAT_EQ(zero.Ink, 0.0f);
    EXPECT_FLOAT_EQ(zero.LineEps, 0.024f);  // x 2^2
    EXPECT_FLOAT_EQ(zero.LinePhi, 80.0f);
    const ChainParams ten = ChainParamsFor(true, 50, 50, 50, 10, 50);
    EXPECT_FLOAT_EQ(ten.Ink, 0.5f);
    // The exponent is (50 - 10) / 25 = 1.6, giving about 0.0182. The tolerance is absolute and has
    // to be this small because the value itself is.
    EXPECT_NEAR(ten.LineEps, 0.006f * 3.0314331f, 1e-7);  // x 2^1.6
    const ChainParams full = ChainParamsFor(true, 50, 50, 50, 100, 50);
    EXPECT_FLOAT_EQ(full.Ink, 1.0f);
    // Exactly 0 at the top: carrying the lower half's power on to 100 would give 0.006 / 4 =
    // 0.0015, so the upper half follows a different rule.
    EXPECT_FLOAT_EQ(full.LineEps, 0.0f);
    EXPECT_FLOAT_EQ(full.LinePhi, 320.0f);
    // The watercolour's masks stay as they are.
    EXPECT_FLOAT_EQ(zero.SharpA, 1.58f);
    EXPECT_FLOAT_EQ(zero.EdgeA, 0.0f);
    // Out-of-range sliders are held.
    EXPECT_FLOAT_EQ(ChainParamsFor(true, 50, 50, 50, -5, 50).Ink, 0.0f);
    // -5 is held at 0 before the pass count is chosen, so it switches the bilateral pass off just
    // as 0 does.
    EXPECT_EQ(ChainParamsFor(true, 50, -5, 50, 50, 50).BilN, 0);
}

} // namespace
} // namespace tq
