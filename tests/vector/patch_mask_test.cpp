#include "vector/patch_mask.h"

#include "gfx/resample.h"

#include "vector_fixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageWriter>

using namespace tq;
using namespace tq::test;

namespace {

QByteArray PngText(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return png.toBase64();
}

} // namespace

TEST(DecodePatchMask, ExactSizeIsReadAsItsRedChannel) {
    const QByteArray text = MaskText(5, 3, [](int x, int y) { return x * 50 + y; });
    const std::vector<uint8_t> c = DecodePatchMask(text, 5, 3);
    ASSERT_EQ(c.size(), 15u);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(c[y * 5 + x], x * 50 + y) << x << "," << y;
}

TEST(DecodePatchMask, SmallerMaskIsStretchedAndTransparentPartsReadAsNone) {
    // Uniform grey stays uniform when stretched with the cubic filter.
    const std::vector<uint8_t> grey = DecodePatchMask(MaskText(2, 2, [](int, int) { return 200; }), 9, 7);
    ASSERT_EQ(grey.size(), 63u);
    for (uint8_t v : grey) EXPECT_NEAR(v, 200, 1);

    // White but fully transparent: over black it covers nothing.
    QImage clear(3, 3, QImage::Format_ARGB32);
    clear.fill(qRgba(255, 255, 255, 0));
    const std::vector<uint8_t> none = DecodePatchMask(PngText(clear), 12, 12);
    ASSERT_EQ(none.size(), 144u);
    for (uint8_t v : none) EXPECT_EQ(v, 0);

    // Left half covered, right half not: the stretched mask keeps the two sides.
    const std::vector<uint8_t> halves = DecodePatchMask(MaskText(4, 1, [](int x, int) { return x < 2 ? 255 : 0; }), 40, 2);
    ASSERT_EQ(halves.size(), 80u);
    EXPECT_EQ(halves[0], 255);
    EXPECT_EQ(halves[39], 0);
    EXPECT_EQ(halves[40 + 5], 255);
    EXPECT_EQ(halves[40 + 35], 0);
}

TEST(DecodePatchMask, FailuresGiveNothing) {
    const QByteArray good = FullMask(4, 4);
    EXPECT_TRUE(DecodePatchMask(good, 0, 4).empty());
    EXPECT_TRUE(DecodePatchMask(good, 4, -1).empty());
    EXPECT_TRUE(DecodePatchMask(QByteArray(), 4, 4).empty());
    EXPECT_TRUE(DecodePatchMask("not a picture at all", 4, 4).empty());
    EXPECT_TRUE(DecodePatchMask(good.left(good.size() / 2), 4, 4).empty());
    EXPECT_FALSE(DecodePatchMask(good, 4, 4).empty());
}

// A mask file declaring more than 67,108,864 pixels counts as missing, whatever size
// it is stretched to; one just inside the limit is read.
TEST(DecodePatchMask, MaskOverThePixelLimitCountsAsMissing) {
    QImage over(8193, 8193, QImage::Format_Mono);  // 67,125,249 pixels, a small file
    over.fill(1);
    ASSERT_FALSE(over.isNull());
    EXPECT_TRUE(DecodePatchMask(PngText(over), 4, 4).empty());

    QImage inside(4096, 4096, QImage::Format_Mono);
    inside.fill(1);
    EXPECT_EQ(DecodePatchMask(PngText(inside), 4, 4).size(), 16u);
}

TEST(CoverRectFull, Cases) {
    const int W = 6, H = 4;
    std::vector<uint8_t> mask(W * H, 255);
    mask[2 * W + 4] = 254;  // (4, 2)
    struct Case {
        int x, y, w, h;
        bool covered;
    } cases[] = {
        {0, 0, 0, 0, true},   // empty rectangle inside
        {6, 4, 0, 0, true},   // empty at the far corner
        {0, 0, 4, 4, true},   // left part, all 255
        {0, 0, 6, 4, false},  // holds the 254
        {4, 2, 1, 1, false},
        {5, 0, 1, 4, true},
        {5, 0, 2, 1, false},  // x + width > W
        {0, 3, 1, 2, false},  // y + height > H
        {-1, 0, 1, 1, false},
        {0, -1, 1, 1, false},
    };
    for (const Case& c : cases) EXPECT_EQ(CoverRectFull(mask, W, H, c.x, c.y, c.w, c.h), c.covered) << c.x << "," << c.y << " " << c.w << "x" << c.h;
}

TEST(EncodePatchMask, ReadsBackAsTheSameCoverage) {
    std::vector<uint8_t> c(7 * 5);
    for (size_t i = 0; i < c.size(); ++i) c[i] = static_cast<uint8_t>(i * 7);
    EXPECT_EQ(DecodePatchMask(EncodePatchMask(c, 7, 5), 7, 5), c);
    EXPECT_TRUE(EncodePatchMask(c, 7, 4).isEmpty());
    EXPECT_FALSE(EncodePatchMask(c, 7, 5).contains('\n'));
}

namespace {

// The picture of one mask case, drawn by formula so that every run makes the same.
struct MaskCase {
    const char* name;
    QImage picture;
    int W, H;
    uint64_t digest;  // FNV-1a of the coverage bytes
};

uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

// A repeatable pseudo-random byte per pixel.
int Noise(int x, int y, int seed) {
    uint32_t v = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^ static_cast<uint32_t>(seed) * 83492791u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    v ^= v >> 15;
    return static_cast<int>(v & 0xFF);
}

QImage Drawn(int w, int h, QImage::Format format, int (*value)(int, int), int (*alpha)(int, int)) {
    QImage argb(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = value(x, y), a = alpha ? alpha(x, y) : 255;
            argb.setPixel(x, y, qRgba(v, (v * 7) & 0xFF, 255 - v, a));
        }
    return format == QImage::Format_ARGB32 ? argb : argb.convertToFormat(format);
}

std::vector<MaskCase> PinnedMaskCases() {
    return {
        {"gradient 37x23 to 11x7", Drawn(37, 23, QImage::Format_RGB32, [](int x, int y) { return (x * 7 + y * 11) & 0xFF; }, nullptr), 11, 7, 0xa7f3bd412e5a3a53ull},
        {"gradient 37x23 to 46x46", Drawn(37, 23, QImage::Format_RGB32, [](int x, int y) { return (x * 7 + y * 11) & 0xFF; }, nullptr), 46, 46, 0x610afe1b40c18d3cull},
        {"alpha 64x48 to 13x29", Drawn(64, 48, QImage::Format_ARGB32, [](int x, int y) { return Noise(x, y, 1); }, [](int x, int y) { return Noise(x, y, 2); }), 13, 29, 0x05917f23a02cfd92ull},
        {"mono checker 300x200 to 16x9", Drawn(300, 200, QImage::Format_Mono, [](int x, int y) { return ((x / 7 + y / 5) & 1) * 255; }, nullptr), 16, 9, 0xbd82e0f0e189b83bull},
        {"grey noise 640x480 to 46x31", Drawn(640, 480, QImage::Format_Grayscale8, [](int x, int y) { return Noise(x, y, 3); }, nullptr), 46, 31, 0x057ccd08f403e672ull},
        {"indexed 50x50 to 7x7", Drawn(50, 50, QImage::Format_Indexed8, [](int x, int y) { return ((x / 10) * 60 + (y / 25) * 20) & 0xFF; }, nullptr), 7, 7, 0x34d1f715e6b2c396ull},
        {"one pixel to 5x3", Drawn(1, 1, QImage::Format_RGB32, [](int, int) { return 77; }, nullptr), 5, 3, 0xabcc71245651f62cull},
        {"row 1000x1 to 10x1", Drawn(1000, 1, QImage::Format_RGB32, [](int x, int) { return Noise(x, 0, 4); }, nullptr), 10, 1, 0x18bf06a0661eb921ull},
        {"column 1x777 to 3x20", Drawn(1, 777, QImage::Format_RGB32, [](int, int y) { return (y * 3) & 0xFF; }, nullptr), 3, 20, 0xbd8c1c40501b889eull},
        {"exact 9x9", Drawn(9, 9, QImage::Format_RGB32, [](int x, int y) { return x * 28 + y; }, nullptr), 9, 9, 0xf542a681421ff0a1ull},
        {"stripes 120x90 to 17x13", Drawn(120, 90, QImage::Format_RGB32, [](int x, int) { return (x / 3) % 2 ? 255 : 0; }, [](int, int) { return 255; }), 17, 13, 0xbfc8579c709344ccull},
        {"soft edge alpha 200x150 to 45x2", Drawn(200, 150, QImage::Format_ARGB32, [](int x, int) { return x < 100 ? 255 : 0; }, [](int x, int y) { return (x + y) & 0xFF; }), 45, 2, 0xef16289ea8397099ull},
    };
}

} // namespace

// Stretched masks of every kind (opaque and transparent, grey, one-bit, indexed, one
// pixel, one row, one column, a large reduction): the patches the reader gave before
// its stretch was rewritten, pinned.
TEST(DecodePatchMask, PinnedPatchesOfStretchedMasks) {
    for (const MaskCase& c : PinnedMaskCases()) {
        const std::vector<uint8_t> coverage = DecodePatchMask(PngText(c.picture), c.W, c.H);
        ASSERT_EQ(coverage.size(), static_cast<size_t>(c.W) * c.H) << c.name;
        EXPECT_EQ(Fnv1a(coverage), c.digest) << c.name;
    }
}

// The stretch works out only the red and alpha sums: it gives the red bytes of the
// whole picture resampled with the toolkit's Mitchell resampler, for masks of many
// shapes, reductions and enlargements, with and without transparency.
TEST(DecodePatchMask, StretchGivesTheRedOfTheResampledPicture) {
    struct Shape {
        int w, h, W, H;
        bool transparent;
    } shapes[] = {{97, 61, 13, 7, true}, {97, 61, 13, 7, false}, {5, 9, 46, 31, true}, {333, 17, 46, 46, true},
                  {16, 400, 3, 41, false}, {250, 250, 1, 1, true}, {64, 64, 65, 63, true}};
    int seed = 10;
    for (const Shape& s : shapes) {
        ++seed;
        QImage picture(s.w, s.h, QImage::Format_ARGB32);
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x)
                picture.setPixel(x, y, qRgba(Noise(x, y, seed), Noise(x, y, seed + 100), Noise(x, y, seed + 200),
                                             s.transparent ? Noise(x, y, seed + 300) : 255));
        const QImage resampled =
            ResizeImage(picture.convertToFormat(QImage::Format_ARGB32_Premultiplied), s.W, s.H, ResampleFilter::Mitchell);
        ASSERT_EQ(resampled.size(), QSize(s.W, s.H));
        const std::vector<uint8_t> coverage = DecodePatchMask(PngText(picture), s.W, s.H);
        ASSERT_EQ(coverage.size(), static_cast<size_t>(s.W) * s.H);
        for (int y = 0; y < s.H; ++y)
            for (int x = 0; x < s.W; ++x)
                ASSERT_EQ(coverage[static_cast<size_t>(y) * s.W + x], qRed(resampled.pixel(x, y)))
                    << s.w << "x" << s.h << " to " << s.W << "x" << s.H << " at " << x << "," << y;
    }
}
