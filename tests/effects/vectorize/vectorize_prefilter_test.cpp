// Vectorize prefilter: spike median, strip blur, edge steepening and the P2 values.
#include "effects/vectorize/vectorize_prefilter.h"
#include "gfx/blur.h"
#include "gfx/image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace tq;

namespace {

uint32_t Grey(int v, int a = 255) {
    return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(v) << 16) | (static_cast<uint32_t>(v) << 8) |
           static_cast<uint32_t>(v);
}
uint32_t Rgb(int r, int g, int b) {
    return 0xFF000000u | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
}

TEST(VectorizePrefilter, SettingsFromSmoothing) {
    const PrefilterSettings d = PrefilterSettingsFor(15);
    EXPECT_NEAR(d.blurSigma, 0.64, 1e-6);
    EXPECT_EQ(d.smoothRadius, 2);
    EXPECT_EQ(d.smoothPasses, 1);
    EXPECT_NEAR(d.rangeStrength, 32.0, 1e-5);
    struct Case { int p2; double k; int passes; } cases[] = {{40, 1.0, 2}, {41, 1.025, 2}, {100, 2.5, 3}, {0, 1.0, 1}};
    for (const auto& c : cases) {
        EXPECT_NEAR(PrefilterSettingsFor(c.p2).steepK, c.k, 1e-6) << c.p2;
        EXPECT_EQ(PrefilterSettingsFor(c.p2).smoothPasses, c.passes) << c.p2;
    }
    EXPECT_EQ(PrefilterSettingsFor(900).smoothPasses, 3);  // limited to 100
}

// A 3 x 3 block: flat neighbours of brightness 300 except one darker so the fourth
// darkest is recognisable; the centre brighter than all of them by 45 or 46.
TEST(VectorizePrefilter, SpikeMedianThreshold) {
    for (int extra : {45, 46}) {
        std::vector<uint32_t> px(9, Grey(100));
        px[0] = Grey(90);             // brightness 270: the darkest
        px[2] = Rgb(101, 100, 99);    // brightness 300, a different pixel value
        px[3] = Rgb(99, 100, 101);
        px[4] = Rgb(100 + extra, 100, 100);
        // Neighbours by brightness: 270, then 300 (seven of them) in scan order:
        // (0,-1)=px[1], (+1,-1)=px[2], (-1,0)=px[3] -> the fourth is px[3].
        const std::vector<uint32_t> out = SpikeMedian(px, 3, 3);
        for (int i = 0; i < 9; ++i)
            if (i != 4) {
                EXPECT_EQ(out[i], px[i]);
            }
        EXPECT_EQ(out[4], extra == 46 ? px[3] : px[4]) << extra;
    }
}

TEST(VectorizePrefilter, SpikeMedianLeavesBordersSmallAndTranslucentPictures) {
    std::mt19937 rng(5);
    std::vector<uint32_t> px(25);
    for (auto& p : px) p = Grey(static_cast<int>(rng() % 2) * 255);
    const std::vector<uint32_t> out = SpikeMedian(px, 5, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            if (x == 0 || y == 0 || x == 4 || y == 4) {
                EXPECT_EQ(out[y * 5 + x], px[y * 5 + x]);
            }
    std::vector<uint32_t> thin(10, Grey(0));
    thin[5] = Grey(255);
    EXPECT_EQ(SpikeMedian(thin, 2, 5), thin);
    EXPECT_EQ(SpikeMedian(thin, 5, 2), thin);
    std::vector<uint32_t> spike(9, Grey(10));
    spike[4] = Grey(200, 200);  // not opaque: never filtered
    EXPECT_EQ(SpikeMedian(spike, 3, 3), spike);
}

// Top row 0, middle row 0 / c / 200, bottom row 200 (grey): weighted mean
// (4c + 400 + 800) / 16.
TEST(VectorizePrefilter, SteepeningByHand) {
    struct Case { int centre; float k; int expected; } cases[] = {
        {120, 1.0f, 135},   // mean 105: 120 + 15
        {120, 2.5f, 158},   // 120 + Round(37.5) = 158
        {10, 1.0f, 10},     // brightness 30 below the middle three fifths of 0..600
        {150, 2.5f, 200},   // mean 1800 div 16 = 112: 150 + 95, limited to the block's 200
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> px = {Grey(0), Grey(0), Grey(0), Grey(0), Grey(c.centre), Grey(200),
                                    Grey(200), Grey(200), Grey(200)};
        const std::vector<uint32_t> out = SteepenEdges(px, 3, 3, c.k);
        EXPECT_EQ(out[4], Grey(c.expected)) << c.centre << " k " << c.k;
        for (int i = 0; i < 9; ++i)
            if (i != 4) {
                EXPECT_EQ(out[i], px[i]);
            }
    }
    std::vector<uint32_t> translucent = {Grey(0), Grey(0), Grey(0), Grey(0), Grey(120, 254), Grey(200),
                                         Grey(200), Grey(200), Grey(200)};
    EXPECT_EQ(SteepenEdges(translucent, 3, 3, 2.5f), translucent);
    EXPECT_EQ(SteepenEdges(std::vector<uint32_t>(8, Grey(7)), 2, 4, 2.5f), std::vector<uint32_t>(8, Grey(7)));
}

TEST(VectorizePrefilter, StripsOf128Rows) {
    const auto strips = BlurStrips(300);
    ASSERT_EQ(strips.size(), 3u);
    EXPECT_EQ(strips[0], std::make_pair(0, 128));
    EXPECT_EQ(strips[1], std::make_pair(128, 128));
    EXPECT_EQ(strips[2], std::make_pair(256, 44));
    EXPECT_EQ(BlurStrips(128).size(), 1u);
    EXPECT_EQ(BlurStrips(129).size(), 2u);
}

// With sigma up to 2 the 32-row margins hold the whole kernel: the strips give the
// blur of the whole picture.
TEST(VectorizePrefilter, StripBlurEqualsWholeBlur) {
    std::mt19937 rng(11);
    QImage img(37, 300, kPixelFormat);
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) row[x] = Rgb(rng() % 256, rng() % 256, rng() % 256);
    }
    for (float sigma : {0.64f, 2.0f}) {
        QImage strips(img.size(), kPixelFormat);
        strips.fill(0);
        BlurInStrips(img, strips, sigma);
        const QImage whole = GaussianBlur(img, sigma, sigma, BlurEdge::Clamp);
        for (int y = 0; y < img.height(); ++y)
            ASSERT_EQ(std::memcmp(strips.constScanLine(y), whole.constScanLine(y), 37 * 4), 0) << "row " << y;
    }
}

TEST(VectorizePrefilter, NoSmoothingCopiesTheSource) {
    VectorizeRunState s;
    s.w = 4;
    s.h = 4;
    std::mt19937 rng(3);
    for (int i = 0; i < 16; ++i) s.srcBuf.push_back(Rgb(rng() % 256, rng() % 256, rng() % 256));
    s.srcBuf[5] = Grey(255);  // a spike the median would take
    RunPrefilter(s, 0);
    EXPECT_EQ(s.rgbBuf, s.srcBuf);
}

TEST(VectorizePrefilter, FlatPictureStaysFlat) {
    VectorizeRunState s;
    s.w = 20;
    s.h = 150;
    s.srcBuf.assign(static_cast<size_t>(s.w) * s.h, Rgb(40, 120, 200));
    RunPrefilter(s, 100);
    EXPECT_EQ(s.rgbBuf, s.srcBuf);
    EXPECT_NEAR(s.steepK, 2.5f, 1e-6);
}

} // namespace
