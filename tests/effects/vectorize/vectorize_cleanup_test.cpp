// Vectorize clean-up: sliver rounds, chatter flips and the palette vibrance.
#include "effects/vectorize/vectorize_chatter.h"
#include "effects/vectorize/vectorize_regions.h"
#include "effects/vectorize/vectorize_slivers.h"
#include "effects/vectorize/vectorize_vibrance.h"

#include <gtest/gtest.h>

using namespace tq;

namespace {

void SetEntry(VectorizeRunState& s, int k, int r, int g, int b) {
    s.palR[k] = static_cast<uint8_t>(r);
    s.palG[k] = static_cast<uint8_t>(g);
    s.palB[k] = static_cast<uint8_t>(b);
}

// Six rows of: two columns of `left`, a two-column ribbon of `ribbon`, two columns of `right`.
VectorizeRunState Ribbon(int left, int ribbon, int right, int mainColours) {
    // Left and right may be the same entry: the ribbon still keeps them apart, so there are three
    // regions to begin with. The size is set before LabelRegions, which needs it to read m as
    // rows.
    VectorizeRunState s;
    s.w = 6;
    s.h = 6;
    s.mainColours = mainColours;
    s.minArea = 1;
    std::vector<uint8_t> m(36);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            m[static_cast<size_t>(y * 6 + x)] = static_cast<uint8_t>(x < 2 ? left : (x < 4 ? ribbon : right));
    LabelRegions(s, m);
    return s;
}

// Goes from pixel to region to palette entry, so comparisons do not depend on how the regions are
// numbered.
std::vector<uint8_t> PixelColours(const VectorizeRunState& s) {
    std::vector<uint8_t> out;
    for (int32_t l : s.labelMap) out.push_back(s.regionPal[static_cast<size_t>(l)]);
    return out;
}

TEST(VectorizeSlivers, GreyRibbonIsSplitBetweenBlackAndWhite) {
    VectorizeRunState s = Ribbon(0, 2, 1, 3);
    SetEntry(s, 0, 0, 0, 0);
    SetEntry(s, 1, 255, 255, 255);
    SetEntry(s, 2, 128, 128, 128);
    SliverRounds(s);
    EXPECT_EQ(s.regionCount, 2);
    std::vector<uint8_t> expected(36);
    // The ribbon is halved: column 2 joins black and column 3 joins white. Each half merges into
    // its neighbour, and three regions become two.
    for (int i = 0; i < 36; ++i) expected[static_cast<size_t>(i)] = (i % 6) < 3 ? 0 : 1;
    EXPECT_EQ(PixelColours(s), expected);
}

TEST(VectorizeSlivers, RibbonsThatStay) {
    struct Case {
        const char* what;
        int mainColours;
        int left[3], right[3], ribbon[3];
    } cases[] = {
        {"extra colour", 2, {0, 0, 0}, {255, 255, 255}, {128, 128, 128}},
        {"neighbours closer than 30", 3, {100, 100, 100}, {108, 108, 108}, {104, 104, 104}},
        {"off the line between them", 3, {0, 0, 0}, {255, 255, 255}, {200, 40, 90}},
    };
    // Each case breaks one condition of the split. The first has the colours of the test above and
    // differs only in mainColours, 2, which leaves entry 2 outside the main colours. Greys 100 and
    // 108 are sqrt(9 x 64) = 24 apart on the scale of the sandwich test.
    for (const auto& c : cases) {
        VectorizeRunState s = Ribbon(0, 2, 1, c.mainColours);
        SetEntry(s, 0, c.left[0], c.left[1], c.left[2]);
        SetEntry(s, 1, c.right[0], c.right[1], c.right[2]);
        SetEntry(s, 2, c.ribbon[0], c.ribbon[1], c.ribbon[2]);
        SliverRounds(s);
        EXPECT_EQ(s.regionCount, 3) << c.what;
    }
}

TEST(VectorizeSlivers, SandwichTakesANearColourOnly) {
    // Grey 50 between two black regions: distance sqrt(9 x 2500) = 150 < 165; grey 60: 180.
    for (int grey : {50, 60}) {
        // Both sides use entry 0, so once the ribbon takes their colour the three regions join
        // into one.
        VectorizeRunState s = Ribbon(0, 1, 0, 2);
        SetEntry(s, 0, 0, 0, 0);
        SetEntry(s, 1, grey, grey, grey);
        SliverRounds(s);
        EXPECT_EQ(s.regionCount, grey == 50 ? 1 : 3) << grey;
    }
}

// A 2 x 2 checkerboard. Pixel colours are held apart from the palette, so lastPixel can lie off
// its entry 0 and change what its flip costs.
VectorizeRunState Checker(uint32_t lastPixel) {
    VectorizeRunState s;
    s.w = 2;
    s.h = 2;
    SetEntry(s, 0, 100, 100, 100);
    SetEntry(s, 1, 120, 100, 100);
    const uint32_t a = 0xFF646464u, b = 0xFF786464u;
    s.rgbBuf = {a, b, b, lastPixel};
    LabelRegions(s, {0, 1, 1, 0});
    return s;
}

TEST(VectorizeChatter, CheckerboardLosesOnePixel) {
    // Every pixel its own entry's colour: equal costs (800), the first pixel flips.
    VectorizeRunState s = Checker(0xFF646464u);
    // A flip costs twice the squared distance to the new entry less that to the old: 2 x 20^2 =
    // 800 for red 120 against 100. One flip breaks the pattern, so the opposite pixel stays.
    ChatterFlips(s);
    EXPECT_EQ(s.chIdx, (std::vector<uint8_t>{1, 1, 1, 0}));
    EXPECT_EQ(s.regionCount, 2);
    // The last pixel nearer entry 1 (cost 50 - 450): it flips instead.
    VectorizeRunState t = Checker(0xFF736464u);
    // Red 115 is 5 from entry 1 and 15 from entry 0: 2 x 25 - 2 x 225 = -400. The cheapest flip
    // wins, not the first.
    ChatterFlips(t);
    EXPECT_EQ(t.chIdx, (std::vector<uint8_t>{0, 1, 1, 1}));
}

TEST(VectorizeChatter, FarColoursAndColourlessPixelsStay) {
    VectorizeRunState s = Checker(0xFF646464u);
    SetEntry(s, 1, 255, 100, 100);  // cost 2 x 155^2 = 48050, not below 18000
    s.rgbBuf[1] = s.rgbBuf[2] = 0xFFFF6464u;
    ChatterFlips(s);
    EXPECT_EQ(s.chIdx, (std::vector<uint8_t>{0, 1, 1, 0}));
    VectorizeRunState t = Checker(0xFF646464u);
    LabelRegions(t, {0, kNoColour, kNoColour, 0});
    ChatterFlips(t);
    EXPECT_EQ(t.chIdx, (std::vector<uint8_t>{0, kNoColour, kNoColour, 0}));
}

TEST(VectorizeVibrance, ByHand) {
    VectorizeRunState s;
    SetEntry(s, 0, 100, 100, 100);  // grey: unchanged
    SetEntry(s, 1, 0, 0, 0);        // black: unchanged
    SetEntry(s, 2, 200, 100, 50);   // lum 124.2, k 1.0875
    SetEntry(s, 3, 250, 100, 100);  // lum 144.85, k 1.14 limited to 110.15 / 105.15
    PaletteVibrance(s);
    // Each channel becomes lum + k x (channel - lum): 124.2 + 1.0875 x 75.8 = 206.6, stored as
    // 207. In the last entry k 1.14 would take red to 264.7, so k is cut until red ends at 255,
    // and the other channels use the same smaller k.
    const int expected[4][3] = {{100, 100, 100}, {0, 0, 0}, {207, 98, 44}, {255, 98, 98}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(s.palR[k], expected[k][0]) << k;
        EXPECT_EQ(s.palG[k], expected[k][1]) << k;
        EXPECT_EQ(s.palB[k], expected[k][2]) << k;
    }
}

} // namespace
