// Vectorize palette: histogram, box splitting, extra colours, the cell table and the
// colour metrics.
#include "effects/vectorize/vectorize_colour_metrics.h"
#include "effects/vectorize/vectorize_palette.h"

#include <gtest/gtest.h>

using namespace tq;

namespace {

uint32_t Opaque(int r, int g, int b) {
    return 0xFF000000u | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
}

// Both buffers start out equal. A test that then edits srcBuf must copy it to rgbBuf again, unless
// it wants the source alpha and the prefiltered colour to differ.
VectorizeRunState Picture(int w, int h, uint32_t fill, int maxColours) {
    VectorizeRunState s;
    s.w = w;
    s.h = h;
    s.srcBuf.assign(static_cast<size_t>(w) * h, fill);
    s.rgbBuf = s.srcBuf;
    s.maxColours = maxColours;
    return s;
}

void SetEntry(VectorizeRunState& s, int k, int r, int g, int b) {
    s.palR[k] = static_cast<uint8_t>(r);
    s.palG[k] = static_cast<uint8_t>(g);
    s.palB[k] = static_cast<uint8_t>(b);
}

TEST(VectorizePalette, HistogramCountsOnlyCoveredPixels) {
    VectorizeRunState s = Picture(4, 1, Opaque(10, 20, 30), 32);
    s.srcBuf[1] = 0x7F000000u | 0x000A141Eu;  // source alpha 127: not counted
    s.rgbBuf[2] = 0x80320A0Fu;                // alpha 128, premultiplied (50, 10, 15) -> (99, 19, 29)
    // The source pixel stays opaque here, so the pixel counts. Its colour is first divided by
    // alpha and cut down, for example 50 x 255 / 128 = 99.6 gives 99.
    s.rgbBuf[3] = 0;                          // prefiltered alpha 0: not counted
    ColourMoments m;
    BuildColourHistogram(s, m);
    const int cell = ColourCell(Rgb8{10, 20, 30});
    // Both cells checked here fit v / 8 + 1 per channel on a grid 33 wide: 10, 20 and 30 give 2, 3
    // and 4.
    EXPECT_EQ(cell, 2 * 1089 + 3 * 33 + 4);
    EXPECT_EQ(m.count[cell], 1.0);
    const int other = ColourCell(Rgb8{99, 19, 29});
    EXPECT_EQ(other, 13 * 1089 + 3 * 33 + 4);
    EXPECT_EQ(m.count[other], 1.0);
    EXPECT_EQ(m.sumR[other], 99.0);
    // One sum of squares covers all three channels: 99², 19² and 29² of the straight colour.
    EXPECT_EQ(m.sumSq[other], 9801.0 + 361.0 + 841.0);
    double total = 0;
    for (double c : m.count) total += c;
    EXPECT_EQ(total, 2.0);
}

// With 32 colours asked but a single one present, the splitting has to stop at one box, whose
// entry is exactly that colour.
TEST(VectorizePalette, OneColourPicture) {
    VectorizeRunState s = Picture(10, 10, Opaque(100, 150, 200), 32);
    BuildPalette(s);
    EXPECT_EQ(s.mainColours, 1);
    EXPECT_EQ(s.paletteSize, 1);
    EXPECT_EQ(s.palR[0], 100);
    EXPECT_EQ(s.palG[0], 150);
    EXPECT_EQ(s.palB[0], 200);
    EXPECT_EQ(s.wuTag[ColourCell(Rgb8{100, 150, 200})], 0);
}

// Alpha 100 lies below the limit of 128, so the histogram stays empty. The palette still gets one
// entry, a middle grey, so later lookups have something to refer to.
TEST(VectorizePalette, NothingCounted) {
    VectorizeRunState s = Picture(6, 6, 0x64406080u, 2);  // alpha 100
    BuildPalette(s);
    EXPECT_EQ(s.mainColours, 1);
    EXPECT_EQ(s.paletteSize, 1);
    EXPECT_EQ(s.palR[0], 128);
    EXPECT_EQ(s.palG[0], 128);
    EXPECT_EQ(s.palB[0], 128);
}

// Large black and white halves and a small pure red patch, two colours asked: the
// split separates black from white, and the red patch becomes an extra colour once its
// 27-cell neighbourhood holds at least 8 pixels.
TEST(VectorizePalette, SmallSaturatedPatchBecomesExtraColour) {
    // The two sizes lie on either side of the limit of 8 pixels: 9 adds an entry, 7 does not.
    for (int patch : {9, 7}) {
        VectorizeRunState s = Picture(100, 100, Opaque(0, 0, 0), 2);
        for (size_t i = 5000; i < s.srcBuf.size(); ++i) s.srcBuf[i] = Opaque(255, 255, 255);
        // The red pixels are scattered over the black half. That makes no difference, because the
        // histogram counts colours and not positions.
        for (int i = 0; i < patch; ++i) s.srcBuf[static_cast<size_t>(i * 7 + 3)] = Opaque(255, 0, 0);
        s.rgbBuf = s.srcBuf;
        BuildPalette(s);
        EXPECT_EQ(s.mainColours, 2) << patch;
        if (patch == 9) {
            ASSERT_EQ(s.paletteSize, 3);
            // Extra colours follow the main ones, so with two main colours the red entry has index
            // 2.
            EXPECT_EQ(PaletteEntry(s, 2).r, 255);
            EXPECT_EQ(PaletteEntry(s, 2).g, 0);
            EXPECT_EQ(PaletteEntry(s, 2).b, 0);
            EXPECT_EQ(s.wuTag[ColourCell(Rgb8{255, 0, 0})], 2);
        } else {
            EXPECT_EQ(s.paletteSize, 2);
        }
        // Which of the two boxes comes first is left open, so the black entry is found by its
        // brightness.
        EXPECT_EQ(s.wuTag[ColourCell(Rgb8{0, 0, 0})], PaletteEntry(s, 0).r < 128 ? 0 : 1);
    }
}

TEST(VectorizePalette, AsManyBoxesAsColoursUpToTheAsked) {
    VectorizeRunState s = Picture(8, 8, Opaque(0, 0, 0), 4);
    const uint32_t colours[4] = {Opaque(0, 0, 0), Opaque(255, 255, 255), Opaque(0, 0, 255), Opaque(128, 128, 128)};
    for (size_t i = 0; i < s.srcBuf.size(); ++i) s.srcBuf[i] = colours[i % 4];
    s.rgbBuf = s.srcBuf;
    BuildPalette(s);
    EXPECT_EQ(s.mainColours, 4);
    for (uint32_t c : colours) {
        const Rgb8 rgb = StraightColour(c);
        // The entry is looked up through the cell table because the order of the boxes is not
        // fixed. Distance 0 means that each of the four colours has kept a box of its own, unmixed
        // with the others.
        const Rgb8 e = PaletteEntry(s, s.wuTag[ColourCell(rgb)]);
        EXPECT_EQ(WeightedDistance(rgb, e), 0) << std::hex << c;
    }
}

// (200, 150, 100) has hue 30; entry (200, 100, 100) hue 0 lies nearer (10000) but
// clashes; the grey (150, 150, 150) at 12500 is taken.
TEST(VectorizePalette, CellMappingAvoidsHueClash) {
    VectorizeRunState s;
    SetEntry(s, 0, 200, 100, 100);
    SetEntry(s, 1, 150, 150, 150);
    const Rgb8 colour{200, 150, 100};
    // The squared differences weigh 2 for red, 4 for green and 3 for blue: 4 x 50² = 10000 here,
    // and 2 x 50² + 3 x 50² = 12500 for the grey.
    EXPECT_EQ(WeightedDistance(colour, PaletteEntry(s, 0)), 10000);
    EXPECT_EQ(WeightedDistance(colour, PaletteEntry(s, 1)), 12500);
    EXPECT_EQ(NearestUnclashedEntry(s, 2, colour), 1);
    // The second argument limits the search to the first entries. With only the clashing one left,
    // the nearest entry is returned all the same, so a colour always gets an index.
    EXPECT_EQ(NearestUnclashedEntry(s, 1, colour), 0);  // every entry clashes
    const HueChroma hc = HueAndChroma(colour);
    // Red is the maximum, so the hue is 60 x (150 - 100) / 100.
    EXPECT_FLOAT_EQ(hc.hue, 30.0f);
    EXPECT_EQ(hc.chroma, 100);
    // Both penalised results are 54000 although the plain distances are 10000 and 12500, so the
    // penalty is neither one common factor nor one common addend.
    EXPECT_EQ(PenalisedDistance(colour, hc, PaletteEntry(s, 0), HueAndChroma(PaletteEntry(s, 0))), 54000.0);
    // Grey entry: no clash, but the colour is much more colourful (0.6 x 100 > 0).
    EXPECT_EQ(PenalisedDistance(colour, hc, PaletteEntry(s, 1), HueAndChroma(PaletteEntry(s, 1))), 54000.0);
    // This colour has the same hue of 30 as the one above, so it is the low chroma that spares it
    // the penalty. The plain distance of 13200 remains.
    const Rgb8 dull{120, 110, 100};  // chroma 20: no penalty
    EXPECT_EQ(PenalisedDistance(dull, HueAndChroma(dull), PaletteEntry(s, 0), HueAndChroma(PaletteEntry(s, 0))),
              2.0 * 80 * 80 + 4.0 * 10 * 10 + 0);
}

TEST(VectorizePalette, HueOfEachMaximum) {
    // The cases cover each channel as the maximum, the ties and the wrap: (255, 0, 51) gives 60 x
    // -51 / 255 = -12, which becomes 348. Grey has no chroma to divide by and gets hue 0.
    struct Case { Rgb8 c; float hue; } cases[] = {
        {{255, 0, 0}, 0}, {{255, 0, 51}, 348}, {{0, 255, 0}, 120}, {{0, 0, 255}, 240}, {{255, 255, 0}, 60},
        {{0, 255, 255}, 180}, {{90, 90, 90}, 0}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(HueAndChroma(c.c).hue, c.hue) << c.c.r << "," << c.c.g << "," << c.c.b;
}

TEST(VectorizePalette, EntryMetrics) {
    VectorizeRunState s;
    SetEntry(s, 0, 0, 0, 0);
    SetEntry(s, 1, 10, 0, 0);
    SetEntry(s, 2, 5, 3, 0);
    SetEntry(s, 3, 255, 0, 0);
    SetEntry(s, 4, 0, 0, 255);
    // In the scaled space c - a = (7.07, 6, 0) and the line runs along red: 6 away.
    EXPECT_NEAR(PaletteLineDistance(s, 0, 1, 2), 6.0, 1e-5);
    // With both ends of the line on the same entry there is no direction to measure from, and the
    // result is 0 and not the distance to that point.
    EXPECT_EQ(PaletteLineDistance(s, 0, 0, 2), 0.0f);
    // The scaled space is the root of the weighted distance: 2 x 10² = 200.
    EXPECT_NEAR(PaletteEntryDistance(s, 0, 1), std::sqrt(200.0), 1e-5);
    // Pure red gives 255 / 256 and not 1, which fits chroma over maximum plus one, a divisor that
    // stays above zero for black too.
    EXPECT_NEAR(PaletteEntrySaturation(s, 3), 255.0 / 256.0, 1e-6);
    EXPECT_TRUE(ColoursClash(s, 3, 4));   // hues 0 and 240: 120 apart
    EXPECT_TRUE(ColoursClash(s, 0, 1));   // one unsaturated: chroma distance 10/11 above 0.5
    // The two greys differ only in brightness, which must not count as a clash.
    SetEntry(s, 5, 100, 100, 100);
    SetEntry(s, 6, 110, 110, 110);
    EXPECT_FALSE(ColoursClash(s, 5, 6));  // greys: chroma distance near 0
}

TEST(VectorizePalette, PixelDistanceUndoesPremultiplication) {
    VectorizeRunState s;
    s.rgbBuf = {0x80408000u};  // alpha 128: (64, 128, 0) -> (127, 255, 0)
    SetEntry(s, 0, 127, 255, 0);
    EXPECT_EQ(PixelPaletteDistance(s, 0, 0), 0u);
    SetEntry(s, 0, 64, 128, 0);
    // The entry now equals the stored premultiplied bytes, so a comparison without the division by
    // alpha would give 0 here instead of 72454.
    EXPECT_EQ(PixelPaletteDistance(s, 0, 0), static_cast<uint32_t>(2 * 63 * 63 + 4 * 127 * 127));
}

} // namespace
