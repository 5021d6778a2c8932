#include "vector/patch_mask.h"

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
