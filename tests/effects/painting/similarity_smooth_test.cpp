// Edge-preserving similarity smoothing: window, threshold, bilateral weights, guide,
// half-size working copy, passes and progress.
#include "effects/effect_test_pictures.h"
#include "effects/painting/similarity_smooth.h"
#include "gfx/image.h"
#include "gfx/rounding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

using namespace tq;

namespace {

uint32_t At(const QImage& img, int x, int y) { return ConstRow(img, y)[x]; }
void Set(QImage& img, int x, int y, uint32_t p) { reinterpret_cast<uint32_t*>(img.scanLine(y))[x] = p; }

QImage Filled(int w, int h, uint32_t p) {
    QImage s = MakeSurface(w, h);
    s.fill(p);
    return s;
}

// Left half one colour, right half another.
QImage Step(int w, int h, uint32_t left, uint32_t right) {
    QImage s = MakeSurface(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) Set(s, x, y, x < w / 2 ? left : right);
    return s;
}

// Opaque black with one red pixel of 90 in the middle of a 3 x 3 picture.
QImage RedDot() {
    QImage s = Filled(3, 3, 0xFF000000u);
    Set(s, 1, 1, 0xFF5A0000u);
    return s;
}

QImage Noise(int w, int h) {
    QImage s = MakeSurface(w, h);
    uint32_t v = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            v = v * 1103515245u + 12345u;
            Set(s, x, y, 0xFF000000u | ((v >> 8) & 0x1F1F1Fu) | 0x404040u);
        }
    return s;
}

void Smooth(QImage& s, int radius, int threshold, int passes, bool bilateral = false, float sigmaRange = 5.0f,
            const SharedPicture& guide = nullptr, int threads = 0, int downsample = 1) {
    SimilaritySmoothSurface_MT(s, guide, radius, threshold, passes, bilateral, 1.2f, sigmaRange, threads, nullptr,
                               downsample);
}

} // namespace

TEST(SimilaritySmooth, FlatPictureStaysAsItIs) {
    for (int downsample : {1, 2}) {
        QImage s = Filled(60, 50, 0xFF3C7896u);
        const QImage before = s.copy();
        Smooth(s, 5, 30, 3, false, 5.0f, nullptr, 0, downsample);
        EXPECT_EQ(s, before) << downsample;
    }
}

TEST(SimilaritySmooth, RadiusZeroKeepsEveryPixel) {
    QImage s = Noise(20, 10);
    const QImage before = s.copy();
    Smooth(s, 0, 255, 2);
    EXPECT_EQ(s, before);
}

TEST(SimilaritySmooth, AStepEdgeBeyondTheThresholdStaysSharp) {
    // The two sides differ by 100 in every channel, far beyond a threshold of 30.
    QImage s = Step(30, 12, 0xFF404040u, 0xFFA4A4A4u);
    const QImage before = s.copy();
    Smooth(s, 5, 30, 3);
    EXPECT_EQ(s, before);
}

TEST(SimilaritySmooth, SpatialWeightsMixSimilarNeighbours) {
    // Radius 1, sigma 1.2: weights 1 (centre), e^(-0.5/1.44) = 0.7066 (side),
    // e^(-1/1.44) = 0.4994 (corner). The red 90 in the middle spreads as 90 * weight /
    // (sum of the weights in the clipped window): centre 90/5.824, side
    // 90*0.7066/4.1186, corner 90*0.4994/2.9126, all 15.4 -> 15.
    QImage s = RedDot();
    Smooth(s, 1, 255, 1);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(At(s, x, y), 0xFF0F0000u) << x << "," << y;
}

TEST(SimilaritySmooth, NeighboursBeyondTheThresholdTakeNoPart) {
    QImage s = RedDot();  // the dot lies 90 from its neighbours
    const QImage before = s.copy();
    Smooth(s, 1, 89, 1);
    EXPECT_EQ(s, before);
    Smooth(s, 1, 90, 1);  // exactly at the distance: taking part
    EXPECT_EQ(At(s, 1, 1), 0xFF0F0000u);
}

TEST(SimilaritySmooth, BilateralWeightsKeepDistantColoursApart) {
    // A colour gap of 90 with sigma 5 weighs exp(-8100 / 50): nothing; without
    // bilateral weighting the same picture mixes (previous test).
    QImage s = RedDot();
    const QImage before = s.copy();
    Smooth(s, 1, 255, 1, true, 5.0f);
    EXPECT_EQ(s, before);
    // A wide range sigma weighs the gap almost fully: close to the plain mean.
    QImage wide = RedDot();
    Smooth(wide, 1, 255, 1, true, 10000.0f);
    EXPECT_EQ(At(wide, 1, 1), 0xFF0F0000u);
    // Without bilateral weighting the range sigma does nothing.
    QImage a = Noise(20, 12), b = a.copy();
    Smooth(a, 2, 40, 2, false, 1.0f);
    Smooth(b, 2, 40, 2, false, 50.0f);
    EXPECT_EQ(a, b);
}

TEST(SimilaritySmooth, AGuideDecidesWhoTakesPart) {
    // A flat guide lets both sides of the step mix; the picture's own colours would not.
    QImage s = Step(12, 4, 0xFF404040u, 0xFFA4A4A4u);
    Smooth(s, 1, 30, 1, false, 5.0f, tq::testing::Flat(12, 4, qRgb(0, 0, 0)));
    EXPECT_NE(At(s, 5, 1), 0xFF404040u);
    EXPECT_NE(At(s, 6, 1), 0xFFA4A4A4u);
    EXPECT_EQ(At(s, 0, 1), 0xFF404040u);  // far from the edge nothing differs
}

TEST(SimilaritySmooth, AGuideOfAnotherSizeFallsBackToTheUnfilteredInput) {
    // One pass: the unfiltered input is exactly what a self-guided pass compares with.
    QImage guided = Noise(24, 16), self = guided.copy();
    Smooth(guided, 2, 40, 1, false, 5.0f, tq::testing::Flat(7, 7, qRgb(0, 0, 0)));
    Smooth(self, 2, 40, 1);
    EXPECT_EQ(guided, self);
    // Two passes: the guide stays the input of the first pass, unlike self-guiding.
    QImage guided2 = Noise(24, 16), self2 = guided2.copy();
    const SharedPicture input = MakeImage(guided2.copy());
    Smooth(guided2, 2, 40, 2, false, 5.0f, tq::testing::Flat(7, 7, qRgb(0, 0, 0)));
    QImage same = input->copy();
    Smooth(same, 2, 40, 2, false, 5.0f, input);  // the input given as guide of the right size
    EXPECT_EQ(guided2, same);
    // A guide also rules out the half-size copy.
    QImage half = Noise(64, 64), full = half.copy();
    const SharedPicture g = MakeImage(half.copy());
    Smooth(half, 2, 40, 1, false, 5.0f, g, 0, 2);
    Smooth(full, 2, 40, 1, false, 5.0f, g, 0, 1);
    EXPECT_EQ(half, full);
}

TEST(SimilaritySmooth, HalfSizeOnlyWhenTheCopyHoldsTheWindow) {
    // 43 pixels halve to 21 < 4 * 5 + 2: the filter runs at full size.
    QImage small = Noise(43, 60), smallFull = small.copy();
    Smooth(small, 5, 60, 1, false, 5.0f, nullptr, 0, 2);
    Smooth(smallFull, 5, 60, 1, false, 5.0f, nullptr, 0, 1);
    EXPECT_EQ(small, smallFull);
    // 44 pixels halve to 22: the half-size copy is filtered and scaled back up, so
    // the result differs from the full-size filter.
    QImage big = Noise(44, 60), bigFull = big.copy();
    Smooth(big, 5, 60, 1, false, 5.0f, nullptr, 0, 2);
    Smooth(bigFull, 5, 60, 1, false, 5.0f, nullptr, 0, 1);
    EXPECT_NE(big, bigFull);
}

TEST(SimilaritySmooth, HalfSizeResultIsDrawnOverTheOldPixels) {
    // Left half transparent, right half opaque grey: after the scaled copy is drawn
    // over the surface, the far left still shows nothing new and the far right is grey.
    QImage s = Step(48, 48, 0x00000000u, 0xFF808080u);
    Smooth(s, 5, 30, 1, false, 5.0f, nullptr, 0, 2);
    EXPECT_EQ(At(s, 2, 20), 0u);
    EXPECT_EQ(At(s, 45, 20), 0xFF808080u);
    EXPECT_TRUE(IsValidPremultiplied(s));
}

TEST(SimilaritySmooth, AlphaIsKeptAndTransparentPixelsAreLeftOut) {
    QImage s = Filled(5, 5, 0xFFC8C8C8u);
    Set(s, 2, 2, 0x00000000u);
    Set(s, 1, 2, 0x3C282828u);  // semi-transparent: 40 of 60
    Smooth(s, 2, 255, 2);
    EXPECT_EQ(At(s, 2, 2), 0u);
    EXPECT_EQ(PixA(At(s, 1, 2)), 0x3C);
    EXPECT_TRUE(IsValidPremultiplied(s));  // the bright neighbours' mean is held to alpha 60
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            if (!(x == 2 && y == 2) && !(x == 1 && y == 2)) {
                EXPECT_EQ(PixA(At(s, x, y)), 255);
            }
}

TEST(SimilaritySmooth, ProgressIsReportedOncePerPassBeforeIt) {
    QImage s = Noise(16, 16);
    std::vector<float> seen;
    SimilaritySmoothSurface_MT(s, nullptr, 2, 30, 4, false, 1.2f, 5.0f, 0, [&](float f) { seen.push_back(f); }, 1);
    EXPECT_EQ(seen, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
}

TEST(SimilaritySmooth, AnExceptionFromProgressLeavesTheSurfaceUntouched) {
    QImage s = Noise(16, 16);
    const QImage before = s.copy();
    int calls = 0;
    EXPECT_THROW(SimilaritySmoothSurface_MT(
                     s, nullptr, 2, 60, 3, false, 1.2f, 5.0f, 2,
                     [&](float) {
                         if (++calls == 2) throw std::runtime_error("stop");
                     },
                     1),
                 std::runtime_error);
    EXPECT_EQ(s, before);
}

TEST(SimilaritySmooth, AnOwnThreadCountGivesTheSameResult) {
    QImage a = Noise(50, 70), b = a.copy(), c = a.copy();
    Smooth(a, 3, 40, 2, true, 8.0f, nullptr, 0);
    Smooth(b, 3, 40, 2, true, 8.0f, nullptr, 1);
    Smooth(c, 3, 40, 2, true, 8.0f, nullptr, 3);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
}

namespace {

// The filter as plainly written: one pixel at a time, its window summed row by row,
// left to right, in floats. The routine's quicker form must give the same bytes.
QImage PlainSmooth(const QImage& picture, const QImage& guide, int radius, int threshold, int passes, bool bilateral,
                   float sigmaSpatial, float sigmaRange) {
    const int w = picture.width(), h = picture.height(), k = 2 * radius + 1;
    float ss = sigmaSpatial;
    if (radius / 2.5f > ss) ss = std::max(0.5f, radius / 2.5f);
    std::vector<float> ker(static_cast<size_t>(k) * k);
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            ker[(dy + radius) * k + dx + radius] = std::exp(-0.5f * static_cast<float>(dx * dx + dy * dy) / (ss * ss));
    QImage in = picture.copy();
    for (int p = 1; p <= passes; ++p) {
        float lut[256];
        const float sr = sigmaRange * (1.0f + 0.2f * static_cast<float>(p - 1));
        for (int i = 0; i < 256; ++i) lut[i] = bilateral ? std::exp(-static_cast<float>(i * i) / (2.0f * sr * sr)) : 1.0f;
        QImage out = in.copy();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t px = At(in, x, y), a = PixA(px);
                if (a == 0) continue;
                const uint32_t ref = guide.isNull() ? px : At(guide, x, y);
                float ws = 0, r = 0, g = 0, b = 0;
                for (int yy = std::max(0, y - radius); yy <= std::min(h - 1, y + radius); ++yy)
                    for (int xx = std::max(0, x - radius); xx <= std::min(w - 1, x + radius); ++xx) {
                        const uint32_t s = At(in, xx, yy);
                        if (PixA(s) == 0) continue;
                        const uint32_t q = guide.isNull() ? s : At(guide, xx, yy);
                        const int dR = int(PixR(ref)) - int(PixR(q)), dG = int(PixG(ref)) - int(PixG(q)),
                                  dB = int(PixB(ref)) - int(PixB(q));
                        if (dR * dR + dG * dG + dB * dB > threshold * threshold) continue;
                        float wt = ker[(yy - y + radius) * k + xx - x + radius];
                        if (bilateral) wt *= lut[std::max({std::abs(dR), std::abs(dG), std::abs(dB)})];
                        ws += wt;
                        r += wt * static_cast<float>(PixR(s));
                        g += wt * static_cast<float>(PixG(s));
                        b += wt * static_cast<float>(PixB(s));
                    }
                if (ws > 0.001f) {
                    const float inv = 1.0f / ws;
                    auto ch = [&](float v) { return std::min<uint32_t>(ClampByte(RoundI(v * inv)), a); };
                    Set(out, x, y, MakePix(a, ch(r), ch(g), ch(b)));
                    continue;
                }
                int n = 0, tr = 0, tg = 0, tb = 0;
                for (int yy = std::max(0, y - 1); yy <= std::min(h - 1, y + 1); ++yy)
                    for (int xx = std::max(0, x - 1); xx <= std::min(w - 1, x + 1); ++xx) {
                        const uint32_t s = At(in, xx, yy);
                        if (PixA(s) == 0) continue;
                        ++n;
                        tr += PixR(s);
                        tg += PixG(s);
                        tb += PixB(s);
                    }
                if (n > 0)
                    Set(out, x, y, MakePix(a, std::min<uint32_t>(tr / n, a), std::min<uint32_t>(tg / n, a),
                                           std::min<uint32_t>(tb / n, a)));
            }
        in = out;
    }
    return in;
}

// Noise over a wide range, with clear holes and half-clear pixels (premultiplied).
QImage RaggedNoise(int w, int h, uint32_t seed) {
    QImage s = MakeSurface(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            const uint32_t a = (seed >> 28) == 0 ? 0 : (seed >> 28) == 1 ? 90 + (seed >> 20) % 100 : 255;
            const uint32_t r = (x * 7 + (seed >> 8)) % 256, g = (y * 5 + (seed >> 14)) % 256, b = (seed >> 3) % 256;
            Set(s, x, y, MakePix(a, r * a / 255, g * a / 255, b * a / 255));
        }
    return s;
}

} // namespace

TEST(SimilaritySmooth, EqualsThePlainLoop) {
    struct Case {
        int w, h, radius, threshold, passes;
        bool bilateral, guided;
        float sigmaRange;
    };
    const Case cases[] = {
        {37, 23, 2, 60, 2, false, false, 5.0f}, {37, 23, 2, 60, 2, true, false, 12.0f},
        {41, 29, 4, 400, 1, true, false, 30.0f}, {9, 9, 3, 90, 3, false, false, 5.0f},   // no pixel with a whole window
        {16, 16, 0, 50, 1, false, false, 5.0f}, {33, 31, 1, 25, 2, true, true, 6.0f},     // a guide: some windows empty
        {40, 21, 7, 1000, 1, false, true, 5.0f}, {23, 40, 5, 120, 2, true, false, 3.0f},
        {70, 19, 3, 200, 2, true, true, 8.0f},  // eight lanes several times a row, with a guide
        {50, 17, 4, 30, 2, true, false, 9.0f},  // Cartoon's threshold: range weights from the table's start
        {45, 15, 2, 31, 1, true, false, 2.0f},
        // Wide rows: 16, 8, 4 and 1 pixels at a time in one row; range weights near
        // the threshold of 31 and just past it.
        {50, 20, 3, 31, 3, true, false, 20.0f}, {50, 20, 3, 32, 2, true, false, 25.0f},
        {61, 17, 2, 30, 2, true, true, 9.0f}, {66, 12, 1, 45, 2, false, false, 5.0f},
    };
    // Each form: a pixel at a time, four, eight and sixteen at a time (where the
    // processor can); with clear pixels and with every pixel visible.
    for (const int lanes : {1, 4, 8, 16}) {
        LimitSimilaritySmoothLanes(lanes);
        for (const Case& c : cases) {
            for (const bool holes : {true, false}) {
                QImage start = RaggedNoise(c.w, c.h, 77u + c.w);
                if (!holes)
                    for (int y = 0; y < c.h; ++y)
                        for (int x = 0; x < c.w; ++x)
                            if (PixA(At(start, x, y)) == 0) Set(start, x, y, MakePix(40, 10, 20, 30));
                const QImage guidePicture = c.guided ? RaggedNoise(c.w, c.h, 5u + c.h) : QImage();
                const QImage expected =
                    PlainSmooth(start, guidePicture, c.radius, c.threshold, c.passes, c.bilateral, 1.2f, c.sigmaRange);
                QImage s = start.copy();
                Smooth(s, c.radius, c.threshold, c.passes, c.bilateral, c.sigmaRange,
                       c.guided ? MakeImage(guidePicture) : nullptr);
                EXPECT_EQ(s, expected) << "lanes " << lanes << ", " << c.w << "x" << c.h << " radius " << c.radius
                                       << " threshold " << c.threshold << (holes ? " with clear pixels" : "");
            }
        }
    }
    LimitSimilaritySmoothLanes(16);
}

TEST(SimilaritySmooth, RangeWeightsRightAtTheThresholdEqualThePlainLoop) {
    // Neighbours differ by exactly the threshold in one channel (and by nothing in
    // the others), so every range weight used is the one at the threshold.
    for (const int lanes : {1, 4, 8, 16}) {
        LimitSimilaritySmoothLanes(lanes);
        for (const int threshold : {1, 15, 31, 32, 33, 64}) {
            QImage start = MakeSurface(53, 9);
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 53; ++x) {
                    const uint32_t r = (x + y) % 2 == 0 ? 100 : 100 + threshold;
                    Set(start, x, y, MakePix(255, r, (x % 3 == 0 ? 100 + threshold : 100), 60));
                }
            const QImage expected = PlainSmooth(start, QImage(), 3, threshold, 2, true, 1.2f, 12.0f);
            QImage s = start.copy();
            Smooth(s, 3, threshold, 2, true, 12.0f);
            EXPECT_EQ(s, expected) << "lanes " << lanes << ", threshold " << threshold;
        }
    }
    LimitSimilaritySmoothLanes(16);
}
