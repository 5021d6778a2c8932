#include "brushes/neural_merge.h"

#include "brushes/merge_analysis.h"

#include <QRect>

#include <gtest/gtest.h>

#include <cmath>

namespace tq {
namespace {

constexpr int kW = 200, kH = 200;

uint32_t Grey(double v) {
    const uint32_t g = uint32_t(std::lround(std::clamp(v, 0.0, 255.0)));
    return 0xFF000000u | (g << 16) | (g << 8) | g;
}

// A soft vertical edge (grey 100 +- 100 tanh) at x = cx.
double SoftEdge(int x, int cx) { return 100.0 + 100.0 * std::tanh((x - cx) / 12.0); }

struct MergeFixture {
    PixelWords patch, net;
    BytePlane hole;
};

// Flat grey 100 with the hole `hole`; inside it the patch result has a soft edge at
// x = 100 that the neural result (flat grey) does not have. With `continues`, the
// edge runs on outside the hole in both results.
MergeFixture SeamFixture(const QRect& hole, bool continues) {
    MergeFixture f;
    f.patch.resize(kW * kH);
    f.net.resize(kW * kH);
    f.hole.assign(kW * kH, 0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const size_t i = size_t(y) * kW + x;
            const bool in = hole.contains(x, y);
            f.hole[i] = in;
            f.patch[i] = in || continues ? Grey(SoftEdge(x, 100)) : Grey(100);
            f.net[i] = in ? Grey(100) : f.patch[i];
        }
    return f;
}

TEST(NeuralMerge, AnInventedSeamIsRepairedInsideTheHoleOnly) {
    const QRect hole(60, 40, 80, 120);
    MergeFixture f = SeamFixture(hole, false);
    // Alpha bytes inside the hole differ from 255 to show they stay.
    for (size_t i = 0; i < f.patch.size(); ++i)
        if (f.hole[i]) f.patch[i] = (f.patch[i] & 0x00FFFFFFu) | 0xFE000000u;
    const PixelWords before = f.patch;
    MergeNeuralResult(f.patch, f.net, f.hole, kW, kH, 80);
    int changed = 0;
    for (size_t i = 0; i < f.patch.size(); ++i) {
        if (!f.hole[i]) {
            ASSERT_EQ(f.patch[i], before[i]) << i % kW << "," << i / kW;
            continue;
        }
        EXPECT_EQ(f.patch[i] >> 24, 0xFEu);
        changed += f.patch[i] != before[i];
    }
    EXPECT_GT(changed, 500);
    // On the seam line, half-way down, the neural grey has come in.
    EXPECT_NEAR(int(f.patch[100 * kW + 103] & 0xFF), 100, 8);
}

TEST(NeuralMerge, IdenticalResultsChangeNothing) {
    MergeFixture f = SeamFixture(QRect(60, 40, 80, 120), false);
    f.net = f.patch;
    const PixelWords before = f.patch;
    MergeNeuralResult(f.patch, f.net, f.hole, kW, kH, 80);
    EXPECT_EQ(f.patch, before);
}

TEST(NeuralMerge, AnEdgeThatContinuesOutsideTheHoleChangesNothing) {
    MergeFixture f = SeamFixture(QRect(60, 40, 80, 120), true);
    const PixelWords before = f.patch;
    MergeNeuralResult(f.patch, f.net, f.hole, kW, kH, 80);
    EXPECT_EQ(f.patch, before);
}

// Two seams in one hole, at x = 70 and x = 130, both missing from the neural result;
// with `firstContinues` the one at 70 runs on outside the hole as a real edge. Then
// nothing changes, though the seam at 130 alone would be repaired.
TEST(NeuralMerge, OneContinuingSeamStopsTheWholeMerge) {
    const QRect hole(40, 40, 120, 120);
    auto rise = [](int x, int at) { return 85.0 * (1.0 + std::tanh((x - at) / 10.0)); };
    for (bool firstContinues : {false, true}) {
        MergeFixture f;
        f.patch.resize(kW * kH);
        f.net.resize(kW * kH);
        f.hole.assign(kW * kH, 0);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const size_t i = size_t(y) * kW + x;
                const bool in = hole.contains(x, y);
                f.hole[i] = in;
                const double base = 40.0 + rise(x, 70);
                f.patch[i] = in ? Grey(base - rise(x, 130)) : Grey(firstContinues ? base : 125.0);
                f.net[i] = in ? Grey(125.0) : f.patch[i];
            }
        const PixelWords before = f.patch;
        MergeNeuralResult(f.patch, f.net, f.hole, kW, kH, 120);
        EXPECT_EQ(f.patch == before, firstContinues) << firstContinues;
    }
}

TEST(NeuralMerge, AnEmptyHoleOrShortArraysChangeNothing) {
    MergeFixture f = SeamFixture(QRect(60, 40, 80, 120), false);
    const PixelWords before = f.patch;
    MergeNeuralResult(f.patch, f.net, BytePlane(kW * kH, 0), kW, kH, 80);
    EXPECT_EQ(f.patch, before);
    MergeNeuralResult(f.patch, PixelWords(10), f.hole, kW, kH, 80);
    EXPECT_EQ(f.patch, before);
}

TEST(NeuralMerge, BigGroupsAndAcceptedParts) {
    struct Big {
        int extent, d;
        bool big;
    };
    for (const Big& c : {Big{39, 80, false}, Big{39, 0, false}, Big{40, 80, true}, Big{40, 81, false},
                         Big{41, 81, true}, Big{60, 120, true}, Big{60, 121, false}})
        EXPECT_EQ(IsBigSeamGroup(c.extent, c.d), c.big) << c.extent << " " << c.d;

    EXPECT_FALSE(AcceptRepairPart(11, std::vector<float>(30, 0.0f)));
    EXPECT_TRUE(AcceptRepairPart(12, std::vector<float>(30, 0.0f)));
    // 10 values: the 90th percentile is element 9 (the largest).
    std::vector<float> ten(10, 1.0f);
    ten[3] = 8.5f;
    EXPECT_FALSE(AcceptRepairPart(20, ten));
    ten[3] = 8.0f;
    EXPECT_TRUE(AcceptRepairPart(20, ten));
    // 20 values: element 18; the largest alone may be above 8.
    std::vector<float> twenty(20, 1.0f);
    twenty[0] = 50.0f;
    EXPECT_TRUE(AcceptRepairPart(20, twenty));
    twenty[1] = 9.0f;
    EXPECT_FALSE(AcceptRepairPart(20, twenty));
}

// The candidate group of the fixture's seam is 20 pixels shorter than the hole is
// tall (the flat test keeps it away from the hole's top and bottom): a hole 59 high
// gives a group of extent 39, which is not big while D <= 80; 60 high gives 40.
TEST(NeuralMerge, ASeamGroupShorterThanFortyIsNotRepaired) {
    struct Case {
        int height, d;
        bool repaired;
    };
    for (const Case& c : {Case{59, 80, false}, Case{59, 0, false}, Case{60, 80, true}, Case{60, 81, false}}) {
        MergeFixture f = SeamFixture(QRect(60, 40, 80, c.height), false);
        const PixelWords before = f.patch;
        MergeNeuralResult(f.patch, f.net, f.hole, kW, kH, c.d);
        EXPECT_EQ(f.patch != before, c.repaired) << c.height << " " << c.d;
    }
}

// Pixels left out of the hole in the middle of the repaired seam get a weight near 1,
// and a neural colour of their own, but do not change.
TEST(NeuralMerge, PixelsOutsideTheHoleNeverChange) {
    MergeFixture f = SeamFixture(QRect(60, 40, 80, 120), false);
    const int islands[][2] = {{100, 100}, {103, 90}, {97, 110}};
    for (const auto& p : islands) {
        const size_t i = size_t(p[1]) * kW + p[0];
        f.hole[i] = 0;
        f.net[i] = Grey(100);
    }
    const PixelWords before = f.patch;
    MergeNeuralResult(f.patch, f.net, f.hole, kW, kH, 80);
    ASSERT_NE(f.patch, before);
    for (const auto& p : islands) {
        const size_t i = size_t(p[1]) * kW + p[0];
        EXPECT_EQ(f.patch[i], before[i]) << p[0] << "," << p[1];
        EXPECT_NE(f.patch[i + 1], before[i + 1]);  // its neighbour in the hole did change
    }
}

TEST(MergeAnalysis, GaussBlurByHand) {
    // sigma 0.5: radius 2, weights 1, e^-2, e^-8 over 1 + 2 (e^-2 + e^-8).
    const double k0 = 1.0, k1 = std::exp(-2.0), k2 = std::exp(-8.0), sum = k0 + 2 * (k1 + k2);
    FloatPlane impulse(81, 0.0f);
    impulse[40] = 1.0f;
    const FloatPlane b = GaussBlurPlane(impulse, 9, 9, 0.5f);
    EXPECT_NEAR(b[40], (k0 / sum) * (k0 / sum), 1e-6);
    EXPECT_NEAR(b[41], (k0 / sum) * (k1 / sum), 1e-6);
    EXPECT_NEAR(b[50], (k1 / sum) * (k1 / sum), 1e-6);
    // The edge repeats: a 1 at the left end of a row.
    const FloatPlane edge = GaussBlurPlane(FloatPlane{1, 0, 0, 0, 0}, 5, 1, 0.5f);
    EXPECT_NEAR(edge[0], (k0 + k1 + k2) / sum, 1e-6);
    EXPECT_NEAR(edge[2], k2 / sum, 1e-6);
    // A constant stays.
    for (float v : GaussBlurPlane(FloatPlane(30, 7.0f), 6, 5, 2.0f)) EXPECT_NEAR(v, 7.0f, 1e-4);
}

TEST(MergeAnalysis, MaxFilterAndDilationAreClippedSquares) {
    EXPECT_EQ(MaxFilterPlane(FloatPlane{1, 5, 2, 0, 3}, 5, 1, 1), (FloatPlane{5, 5, 5, 3, 3}));
    FloatPlane corner(9, 0.0f);
    corner[0] = 9.0f;
    EXPECT_EQ(MaxFilterPlane(corner, 3, 3, 1), (FloatPlane{9, 9, 0, 9, 9, 0, 0, 0, 0}));
    MaskPlane dot(25, 0);
    dot[0] = 3;
    EXPECT_EQ(DilateMask(dot, 5, 5, 1), (MaskPlane{1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    MaskPlane middle(25, 0);
    middle[12] = 1;
    const MaskPlane grown = DilateMask(middle, 5, 5, 2);
    for (uint8_t v : grown) EXPECT_EQ(v, 1);
}

TEST(MergeAnalysis, DistanceAndNearestSeed) {
    MaskPlane seed(12, 0);  // 4 x 3
    seed[0] = 1;
    FloatPlane d;
    std::vector<int> nearest;
    DistanceToMask(seed, 4, 3, d, nearest);
    EXPECT_FLOAT_EQ(d[3], 3.0f);
    EXPECT_FLOAT_EQ(d[5], 1.4142f);
    EXPECT_FLOAT_EQ(d[11], 1.4142f * 2 + 1.0f);
    for (int n : nearest) EXPECT_EQ(n, 0);
    MaskPlane two{1, 0, 0, 0, 1};
    DistanceToMask(two, 5, 1, d, nearest);
    EXPECT_EQ(nearest, (std::vector<int>{0, 0, 0, 4, 4}));  // a tie keeps the first found
    EXPECT_EQ(d, (FloatPlane{0, 1, 2, 1, 0}));
    DistanceToMask(MaskPlane(4, 0), 2, 2, d, nearest);
    EXPECT_EQ(d[3], 1e9f);
    EXPECT_EQ(nearest[3], -1);
}

TEST(MergeAnalysis, ComponentsAreEightConnectedInRasterOrder) {
    const MaskPlane mask{1, 0, 0, 1, 1,  //
                         0, 1, 0, 0, 0,  //
                         0, 0, 0, 1, 0};
    std::vector<int> labels;
    EXPECT_EQ(LabelComponents(mask, 5, 3, labels), 3);
    EXPECT_EQ(labels, (std::vector<int>{1, 0, 0, 2, 2, 0, 1, 0, 0, 0, 0, 0, 0, 3, 0}));
}

TEST(MergeAnalysis, SobelOfARampAndTextureOfFlatGround) {
    constexpr int w = 21, h = 5;
    FloatPlane ramp(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ramp[size_t(y) * w + x] = 10.0f * x;
    const SobelPlanes s = SobelLuma(ramp, ramp, ramp, w, h);
    const size_t centre = 2 * w + 10;
    EXPECT_NEAR(s.gx[centre], 80.0f, 1e-2);  // 4 x (110 - 90)
    EXPECT_NEAR(s.gy[centre], 0.0f, 1e-3);
    EXPECT_NEAR(s.magnitude[centre], 20.0f, 1e-2);
    for (float v : TextureEnergy(FloatPlane(w * h, 50.0f), FloatPlane(w * h, 60.0f), FloatPlane(w * h, 70.0f), w, h))
        EXPECT_NEAR(v, 0.0f, 1e-4);
    // One bright pixel: energy peaks there, from the channel that differs most.
    FloatPlane spot(w * h, 0.0f);
    spot[centre] = 100.0f;
    const FloatPlane e = TextureEnergy(spot, FloatPlane(w * h, 0.0f), FloatPlane(w * h, 0.0f), w, h);
    EXPECT_GT(e[centre], e[centre + 3]);
    EXPECT_GT(e[centre], 1.0f);
}

} // namespace
} // namespace tq
