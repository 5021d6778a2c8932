// OKLab conversions, palette extraction, lightness curves, the transfer lattice and
// its per-row application.
#include "effects/effect_test_pictures.h"
#include "effects/photolab/palette_transfer_effect.h"
#include "effects/photolab/palette_transfer_table.h"
#include "gfx/image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace tq;

namespace {

PixelSample SampleOf(const QImage& img) {
    PixelSample s;
    for (uint32_t p : ReadPixelsUnpremul(img)) {
        if (PixA(p) < 128) continue;
        s.push_back(PixR(p));
        s.push_back(PixG(p));
        s.push_back(PixB(p));
    }
    return s;
}

// Sixteen well separated colours, twenty points each.
PixelSample SixteenColours() {
    const uint8_t colours[16][3] = {{250, 20, 20},  {20, 200, 20},  {20, 20, 230},  {240, 240, 20},
                                    {20, 230, 230}, {230, 20, 230}, {255, 255, 255}, {0, 0, 0},
                                    {128, 64, 0},   {0, 90, 60},    {120, 0, 120},  {250, 160, 120},
                                    {150, 150, 150}, {60, 60, 90},  {200, 230, 150}, {90, 40, 40}};
    PixelSample s;
    for (const auto& c : colours)
        for (int k = 0; k < 20; ++k) s.insert(s.end(), {c[0], c[1], c[2]});
    return s;
}

TransferTable IdentityTable() {
    TransferTable t(kTransferTableSize);
    for (int r = 0; r < 33; ++r)
        for (int g = 0; g < 33; ++g)
            for (int b = 0; b < 33; ++b) {
                float* e = &t[r * 3267 + g * 99 + b * 3];
                e[0] = r / 32.0f;
                e[1] = g / 32.0f;
                e[2] = b / 32.0f;
            }
    return t;
}

} // namespace

TEST(OKLab, KnownColoursAndRoundTrip) {
    // White and the sRGB red primary (published values).
    const OKLab white = LinearRGBToOKLab(1, 1, 1);
    EXPECT_NEAR(white.L, 1.0, 1e-6);
    EXPECT_NEAR(white.a, 0.0, 1e-6);
    EXPECT_NEAR(white.b, 0.0, 1e-6);
    const OKLab red = LinearRGBToOKLab(1, 0, 0);
    EXPECT_NEAR(red.L, 0.627955, 1e-5);
    EXPECT_NEAR(red.a, 0.224863, 1e-5);
    EXPECT_NEAR(red.b, 0.125846, 1e-5);
    EXPECT_EQ(LinearRGBToOKLab(0, 0, 0).L, 0.0);

    // The cube's corners and a grid come back within 1e-5, reported in gamut.
    for (int r = 0; r <= 10; ++r)
        for (int g = 0; g <= 10; ++g)
            for (int b = 0; b <= 10; ++b) {
                const double lr = r / 10.0, lg = g / 10.0, lb = b / 10.0;
                const OKLab lab = LinearRGBToOKLab(lr, lg, lb);
                double x, y, z;
                EXPECT_TRUE(OKLabToLinearRGB(lab.L, lab.a, lab.b, x, y, z));
                ASSERT_NEAR(x, lr, 1e-5);
                ASSERT_NEAR(y, lg, 1e-5);
                ASSERT_NEAR(z, lb, 1e-5);
            }
    // Far out of gamut, with the components still written.
    double x = -9, y = -9, z = -9;
    EXPECT_FALSE(OKLabToLinearRGB(0.5, 0.4, 0.0, x, y, z));
    EXPECT_LT(y, -0.0001);  // about -0.146
}

TEST(OKLab, TransferCurvesAndByteTables) {
    EXPECT_DOUBLE_EQ(SRGBToLinear(0.04045), 0.04045 / 12.92);
    EXPECT_NEAR(SRGBToLinear(0.5), 0.214041, 1e-6);
    EXPECT_EQ(LinearToSRGB(-0.2), 0.0);
    EXPECT_EQ(LinearToSRGB(1.5), 1.0);
    EXPECT_DOUBLE_EQ(LinearToSRGB(0.002), 12.92 * 0.002);
    EXPECT_NEAR(LinearToSRGB(0.214041), 0.5, 1e-6);
    EXPECT_EQ(SafeCubeRoot(-8), 0.0);
    EXPECT_NEAR(SafeCubeRoot(8), 2.0, 1e-12);

    EXPECT_NEAR(ByteToLinear(255), 1.0, 1e-12);
    EXPECT_EQ(ByteToLinear(0), 0.0);
    // Byte 255 is the last cell with fraction 1, not cell 32.
    EXPECT_EQ(LatticeIndex(255), 31);
    EXPECT_EQ(LatticeFrac(255), 1.0f);
    EXPECT_EQ(LatticeIndex(0), 0);
    EXPECT_EQ(LatticeFrac(0), 0.0f);
    EXPECT_EQ(LatticeIndex(128), 16);  // 128 * 32 / 255 = 16.063
    EXPECT_NEAR(LatticeFrac(128), 0.0627451f, 1e-5);
    EXPECT_EQ(LatticeIndex(7), 0);  // 0.878
    EXPECT_EQ(LatticeIndex(8), 1);  // 1.004
}

TEST(PaletteExtraction, KnownDistributions) {
    const OKLab p{0.3, 0.05, 0.0}, q{0.8, -0.1, 0.1};
    std::vector<OKLab> two(30, p);
    two.insert(two.end(), 10, q);
    OKLabPalette pal = ExtractPaletteOKLab(two, 2, 0.0);
    ASSERT_EQ(pal.Colors.size(), 2u);
    // The first centre is the point nearest the mean (p), then the farthest (q).
    EXPECT_NEAR(pal.Colors[0].L, 0.3, 1e-12);
    EXPECT_NEAR(pal.Colors[0].a, 0.05, 1e-12);
    EXPECT_NEAR(pal.Colors[1].L, 0.8, 1e-12);
    EXPECT_NEAR(pal.Colors[1].b, 0.1, 1e-12);
    EXPECT_DOUBLE_EQ(pal.Weights[0], 0.75);
    EXPECT_DOUBLE_EQ(pal.Weights[1], 0.25);

    // More colours asked than points: one per point.
    const std::vector<OKLab> three{{0.1, 0, 0}, {0.5, 0.1, 0}, {0.9, 0, -0.1}};
    pal = ExtractPaletteOKLab(three, 10, 0.0);
    ASSERT_EQ(pal.Colors.size(), 3u);
    for (double w : pal.Weights) EXPECT_DOUBLE_EQ(w, 1.0 / 3);

    // Identical points: the empty clusters are dropped.
    pal = ExtractPaletteOKLab(std::vector<OKLab>(12, p), 3, 0.0);
    ASSERT_EQ(pal.Colors.size(), 1u);
    EXPECT_DOUBLE_EQ(pal.Weights[0], 1.0);

    // Chroma weight: a grey point weighs 1, one of chroma 0.1 weighs 1 + 12 * 0.1;
    // the colour's weight stays the plain count.
    pal = ExtractPaletteOKLab({{0.5, 0.0, 0.0}, {0.5, 0.1, 0.0}}, 1, 12.0);
    ASSERT_EQ(pal.Colors.size(), 1u);
    EXPECT_NEAR(pal.Colors[0].a, 2.2 * 0.1 / 3.2, 1e-12);
    EXPECT_DOUBLE_EQ(pal.Weights[0], 1.0);

    EXPECT_TRUE(ExtractPaletteOKLab(three, 0, 0.0).Colors.empty());
    EXPECT_TRUE(ExtractPaletteOKLab({}, 4, 0.0).Colors.empty());
}

TEST(PaletteExtraction, LightnessQuantiles) {
    std::vector<OKLab> pts;
    for (int k : {5, 16, 0, 9, 3, 12, 1, 7, 14, 2, 11, 4, 15, 6, 10, 8, 13}) pts.push_back({k / 16.0, 0, 0});
    std::array<double, 17> q = LightnessQuantiles(pts);
    for (int j = 0; j <= 16; ++j) EXPECT_NEAR(q[j], j / 16.0, 1e-12) << j;

    q = LightnessQuantiles({{0.6, 0, 0}, {0.2, 0, 0}});
    for (int j = 0; j <= 16; ++j) EXPECT_NEAR(q[j], 0.2 + 0.4 * j / 16, 1e-12) << j;
    // Five values: quantile 2 lies half way between the first two.
    q = LightnessQuantiles({{0.4, 0, 0}, {0.0, 0, 0}, {0.3, 0, 0}, {0.1, 0, 0}, {0.2, 0, 0}});
    EXPECT_NEAR(q[2], 0.05, 1e-12);
    EXPECT_NEAR(q[4], 0.1, 1e-12);
    EXPECT_NEAR(q[16], 0.4, 1e-12);
    q = LightnessQuantiles({{0.7, 0, 0}});
    for (double v : q) EXPECT_EQ(v, 0.7);
}

TEST(PaletteMapping, ToneCurve) {
    PaletteMapping m;
    for (int j = 0; j <= 16; ++j) {
        m.SrcCurve[j] = 0.1 + 0.05 * j;
        m.RefCurve[j] = 0.2 + 0.04 * j;
    }
    struct Case {
        double strength, x, expected;
    } cases[] = {
        {1.0, 0.325, 0.38},    // half way between source quantiles 4 and 5
        {0.5, 0.325, 0.3525},  // half way to the curve
        {0.0, 0.325, 0.325},   // no curve keeps the lightness
        {1.0, 0.05, 0.15},     // below the first quantile: shifted with it
        {1.0, 0.95, 0.89},     // above the last
        {0.0, 1.2, 1.0},       // clamped
        {1.0, -0.5, 0.0},
    };
    for (const Case& c : cases) {
        m.CurveStrength = c.strength;
        EXPECT_NEAR(ToneMapLightness(m, c.x), c.expected, 1e-12) << c.strength << " " << c.x;
    }
}

TEST(PaletteMapping, ChromaFromPlanAndGates) {
    PaletteMapping m;
    m.Src.Colors = {{0.5, 0.0, 0.0}};
    m.Src.Weights = {1.0};
    m.Sigma = 1e-9;
    m.Ref.Colors = {{0.5, 0.1, -0.05}, {0.9, -0.2, 0.2}};
    m.Ref.Weights = {0.5, 0.5};
    m.Plan = {0.75, 0.25};
    // Gates: 1 at the first colour's lightness, 0.5 / 0.9 below the second's.
    const std::array<double, 4> c = MapPaletteChroma(m, {0.5, 0.01, 0.0});
    EXPECT_NEAR(c[0], 0.75 * 0.1 + 0.25 * (0.5 / 0.9) * -0.2, 1e-12);
    EXPECT_NEAR(c[1], 0.75 * -0.05 + 0.25 * (0.5 / 0.9) * 0.2, 1e-12);
    // The own offset of 0.01 from the source colour, soft-limited: 0.03 tanh(1/3).
    EXPECT_NEAR(c[2], 0.00964538, 1e-7);
    EXPECT_NEAR(c[3], 0.0, 1e-12);
    // A large offset is limited to 0.03.
    EXPECT_NEAR(MapPaletteChroma(m, {0.5, 0.5, 0.0})[2], 0.03, 1e-6);
    // At black every gate is 0.
    const std::array<double, 4> black = MapPaletteChroma(m, {0.0, 0.0, 0.0});
    EXPECT_EQ(black[0], 0.0);
    EXPECT_EQ(black[1], 0.0);
}

TEST(PaletteTransferTable, EmptySamplesAndColourCounts) {
    TransferTable table{1.0f};
    std::vector<uint32_t> palette{7};
    BuildPaletteTransferTable(table, {}, SixteenColours(), 50, 50, 50, 50, palette);
    EXPECT_TRUE(table.empty());
    EXPECT_TRUE(palette.empty());
    BuildPaletteTransferTable(table, SixteenColours(), {1, 2}, 50, 50, 50, 50, palette);  // no whole point
    EXPECT_TRUE(table.empty());

    const PixelSample src = SampleOf(*tq::testing::Photo("chelsea.png", 120));
    for (auto [numColors, expected] : {std::pair{0, 2}, {25, 6}, {50, 9}, {75, 12}, {100, 16}}) {
        BuildPaletteTransferTable(table, src, SixteenColours(), numColors, 50, 50, 50, palette);
        EXPECT_EQ(table.size(), size_t(kTransferTableSize));
        ASSERT_EQ(palette.size(), size_t(expected)) << numColors;
        // Darkest first, no top byte.
        auto lightness = [](uint32_t c) {
            return LinearRGBToOKLab(ByteToLinear(c >> 16), ByteToLinear((c >> 8) & 255), ByteToLinear(c & 255)).L;
        };
        for (size_t k = 0; k < palette.size(); ++k) {
            EXPECT_EQ(palette[k] >> 24, 0u);
            if (k > 0) {
                EXPECT_LE(lightness(palette[k - 1]), lightness(palette[k]) + 0.01) << numColors;
            }
        }
    }
    // Sixteen asked from sixteen separated colours: exactly those colours.
    BuildPaletteTransferTable(table, src, SixteenColours(), 100, 50, 50, 50, palette);
    EXPECT_EQ(palette.front(), 0x000000u);
    EXPECT_EQ(palette.back(), 0xFFFFFFu);
}

TEST(PaletteTransferTable, NoSaturationAndNoCurveKeepsGreys) {
    const PixelSample src = SampleOf(*tq::testing::Photo("coffee.png", 120));
    TransferTable table;
    std::vector<uint32_t> palette;
    BuildPaletteTransferTable(table, src, SixteenColours(), 50, 50, 0, 0, palette);
    ASSERT_EQ(table.size(), size_t(kTransferTableSize));
    for (int i = 0; i < kTransferTableSize; i += 3) {
        ASSERT_NEAR(table[i], table[i + 1], 1e-5) << i;
        ASSERT_NEAR(table[i], table[i + 2], 1e-5) << i;
    }
    // A grey keeps its lightness, so it comes back as itself.
    for (int k = 0; k <= 32; ++k) EXPECT_NEAR(table[k * 3267 + k * 99 + k * 3], k / 32.0, 1e-5) << k;
}

TEST(PaletteTransferTable, DistributionBlendsNearestAndTransport) {
    const PixelSample src = SampleOf(*tq::testing::Photo("coffee.png", 120));
    const PixelSample ref = SixteenColours();
    PaletteTransferModel near, spread;
    ASSERT_TRUE(BuildPaletteTransferModel(near, src, ref, 50, 0, 50, 50));
    ASSERT_TRUE(BuildPaletteTransferModel(spread, src, ref, 50, 100, 50, 50));
    const int S = int(near.mapping.Src.Colors.size()), R = int(near.mapping.Ref.Colors.size());
    ASSERT_GT(S, 1);
    ASSERT_GT(R, 1);
    for (int i = 0; i < S; ++i) {
        // Distribution 0: each source colour goes mostly to its nearest reference colour.
        int nearest = 0, top = 0;
        for (int j = 0; j < R; ++j) {
            if (PaletteDistance(near.mapping.Src.Colors[i], near.mapping.Ref.Colors[j]) <
                PaletteDistance(near.mapping.Src.Colors[i], near.mapping.Ref.Colors[nearest]))
                nearest = j;
            if (near.mapping.Plan[i * R + j] > near.mapping.Plan[i * R + top]) top = j;
        }
        EXPECT_EQ(top, nearest) << i;
        double rowNear = 0, rowSpread = 0;
        for (int j = 0; j < R; ++j) {
            rowNear += near.mapping.Plan[i * R + j];
            rowSpread += spread.mapping.Plan[i * R + j];
        }
        EXPECT_NEAR(rowNear, 1.0, 1e-9);
        EXPECT_NEAR(rowSpread, 1.0, 1e-9);
    }
    // Distribution 100: the source colours spread over the reference colours in the
    // reference's proportions.
    for (int j = 0; j < R; ++j) {
        double mass = 0;
        for (int i = 0; i < S; ++i) mass += spread.mapping.Src.Weights[i] * spread.mapping.Plan[i * R + j];
        EXPECT_NEAR(mass, spread.mapping.Ref.Weights[j], 2e-3) << j;
    }
}

TEST(PaletteTransferTable, LatticeMatchesDirectTransfer) {
    // The lattice against the transfer of each pixel's own colour. Where the mapping
    // is smooth (no saturation: greys) the lattice is within a level; at full colour
    // the mapping bends sharply where colours meet the gamut's edge, which 33 points a
    // side only follow on average.
    const QImage photo = *tq::testing::Photo("chelsea.png", 200);
    const PixelSample ref = SampleOf(*BuiltInPaletteReference());
    struct Case {
        int saturation;
        double maxMean;
        int tolerance;       // levels
        double maxShareOff;  // of the channels further off than that
    } cases[] = {{0, 0.3, 1, 0.01}, {50, 2.0, 4, 0.12}};
    for (const Case& c : cases) {
        PaletteTransferModel model;
        ASSERT_TRUE(BuildPaletteTransferModel(model, SampleOf(photo), ref, 50, 50, 50, c.saturation));
        TransferTable table;
        std::vector<uint32_t> palette;
        BuildPaletteTransferTable(table, SampleOf(photo), ref, 50, 50, 50, c.saturation, palette);
        double sum = 0;
        long n = 0, off = 0;
        std::vector<uint32_t> out(photo.width());
        for (int y = 0; y < photo.height(); ++y) {
            const uint32_t* row = ConstRow(photo, y);
            ApplyPaletteTransferRow(table, row, out.data(), photo.width(), 1.0f);
            for (int x = 0; x < photo.width(); ++x) {
                const std::array<double, 3> d = TransferColour(model, PixR(row[x]) / 255.0, PixG(row[x]) / 255.0,
                                                               PixB(row[x]) / 255.0);
                const int got[3] = {PixR(out[x]), PixG(out[x]), PixB(out[x])};
                for (int k = 0; k < 3; ++k) {
                    const int diff = std::abs(got[k] - int(std::lround(d[k] * 255)));
                    sum += diff;
                    off += diff > c.tolerance;
                    ++n;
                }
            }
        }
        EXPECT_LT(sum / n, c.maxMean) << c.saturation;
        EXPECT_LT(double(off) / n, c.maxShareOff) << c.saturation;
    }
}

TEST(PaletteTransferRow, IdentityTableKeepsPixels) {
    const TransferTable table = IdentityTable();
    std::vector<uint32_t> src, dst;
    for (int v = 0; v < 256; ++v) src.push_back(MakePix(255, v, 255 - v, (v * 7) & 255));
    src.push_back(0x00123456u);  // transparent with colour bytes: copied bit for bit
    dst.assign(src.size(), 0);
    ApplyPaletteTransferRow(table, src.data(), dst.data(), int(src.size()), 1.0f);
    for (size_t k = 0; k < src.size(); ++k) ASSERT_EQ(dst[k], src[k]) << k;

    // Semi-transparent: within one level after un-premultiplying and premultiplying.
    src.clear();
    for (int a : {1, 64, 128, 200, 254})
        for (int c = 0; c <= a; c += 3) src.push_back(MakePix(a, c, a - c, c / 2));
    dst.assign(src.size(), 0);
    ApplyPaletteTransferRow(table, src.data(), dst.data(), int(src.size()), 1.0f);
    for (size_t k = 0; k < src.size(); ++k) {
        ASSERT_EQ(PixA(dst[k]), PixA(src[k]));
        for (int s = 0; s < 24; s += 8) ASSERT_LE(std::abs(int((dst[k] >> s) & 255) - int((src[k] >> s) & 255)), 1);
    }
    // The hand case: colour 64 at alpha 128 is 127 straight, 63 again premultiplied.
    const uint32_t half = MakePix(128, 64, 64, 64);
    uint32_t out = 0;
    ApplyPaletteTransferRow(table, &half, &out, 1, 1.0f);
    EXPECT_EQ(out, MakePix(128, 63, 63, 63));
}

TEST(PaletteTransferRow, TetrahedralLookupByHand) {
    // Red 200, green 100, blue 50 sit in cell (25, 12, 6) with fractions 0.098, 0.549
    // and 0.275: the path runs green, then blue, then red.
    TransferTable table(kTransferTableSize, 0.0f);
    table[25 * 3267 + 13 * 99 + 7 * 3 + 0] = 1.0f;  // + green + blue: weight f(blue) - f(red)
    table[26 * 3267 + 13 * 99 + 7 * 3 + 1] = 1.0f;  // all three: weight f(red)
    table[26 * 3267 + 12 * 99 + 6 * 3 + 2] = 1.0f;  // red alone: off the path, weight 0
    const uint32_t in = MakePix(255, 200, 100, 50);
    uint32_t out = 0;
    ApplyPaletteTransferRow(table, &in, &out, 1, 1.0f);
    // (1600 / 255 - 6) - (6400 / 255 - 25) = 0.17647 -> 45; 6400 / 255 - 25 = 0.0980 -> 25.
    EXPECT_EQ(out, MakePix(255, 45, 25, 0));
}

TEST(PaletteTransferRow, IntensityBlendsAndShortTablesWriteNothing) {
    const TransferTable white(kTransferTableSize, 1.0f);
    struct Case {
        uint32_t in;
        float amount;
        uint32_t expected;
    } cases[] = {
        {MakePix(255, 100, 102, 0), 0.5f, MakePix(255, 178, 178, 128)},  // 177.5 and 178.5 round to even
        {MakePix(255, 10, 20, 30), 0.0f, MakePix(255, 10, 20, 30)},
        {MakePix(255, 10, 20, 30), 1.5f, MakePix(255, 255, 255, 255)},
        {MakePix(128, 64, 0, 128), 1.0f, MakePix(128, 128, 128, 128)},
    };
    for (const Case& c : cases) {
        uint32_t out = 0;
        ApplyPaletteTransferRow(white, &c.in, &out, 1, c.amount);
        EXPECT_EQ(out, c.expected) << std::hex << c.in << " " << c.amount;
    }
    const TransferTable shortTable(kTransferTableSize - 1, 1.0f);
    const uint32_t in = MakePix(255, 1, 2, 3);
    uint32_t out = 0xDEADBEEF;
    ApplyPaletteTransferRow(shortTable, &in, &out, 1, 1.0f);
    EXPECT_EQ(out, 0xDEADBEEFu);
}
