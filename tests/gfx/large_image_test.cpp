/*
 * Checks how pictures share, release, clear and convert their pixel memory, with sizes that
 * include one above kLargeBlockBytes. Qt's copy-on-write runs through the tests: the number of
 * holders decides whether a write or a conversion may touch memory in place. Addresses from
 * constBits() show whether two images share pixels, because that call does not detach. Converted
 * pixels are compared with what QImage::convertToFormat gives.
 */
#include "gfx/image.h"
#include "gfx/large_buffer.h"
#include "fixture_mappings.h"
#include "fixture_rows.h"

#include <gtest/gtest.h>

#include <QColorSpace>


using namespace tq;

namespace {

// Width and height of a picture of at least `bytes` bytes at 4 bytes per pixel.
constexpr int kLargeSide = 1100;  // 1100 x 1100 x 4 > kLargeBlockBytes
// 1100 x 1100 x 4 is 4,840,000 bytes. Raising the threshold above that stops the build here,
// instead of leaving the tests below to run on small blocks unnoticed.
static_assert(size_t(kLargeSide) * kLargeSide * 4 > kLargeBlockBytes);

} // namespace

TEST(LargeImage, CopiesShareUntilOneWritesAndTheLastOneFreesTheMemory) {
    QImage original = MakeLargeImage(kLargeSide, kLargeSide, kPixelFormat);
    ASSERT_FALSE(original.isNull());
    original.fill(0xFF102030u);
    const uchar* block = original.constBits();
    // Empty flags mean the mapping could not be looked up, so the huge-page check is waived.
    EXPECT_TRUE(HugePageAdvised(block) || MappingFlags(block).empty());
    {
        QImage copy = original;
        EXPECT_EQ(copy.constBits(), block);  // shared, not copied
        FixtureRow(copy, 5)[7] = 0xFF000000u;  // the writer gets its own pixels
        EXPECT_NE(copy.constBits(), block);
        EXPECT_EQ(original.pixel(7, 5), 0xFF102030u);
        EXPECT_EQ(copy.pixel(7, 5), 0xFF000000u);
        EXPECT_EQ(copy.pixel(8, 5), 0xFF102030u);
    }
    QImage second = original;
    original = QImage();
    EXPECT_TRUE(PageIsMapped(block));  // `second` still holds it
    EXPECT_EQ(second.pixel(0, 0), 0xFF102030u);
    second = QImage();
    // Holds only with the reuse budget at 0: a block kept for reuse would stay mapped after its
    // last holder is gone.
    EXPECT_FALSE(PageIsMapped(block));
}

TEST(LargeImage, SurfacesStartTransparentWhateverTheMemoryHeldBefore) {
    for (int side : {3, 200, kLargeSide}) {
        SCOPED_TRACE(side);
        {
            // Filled with white and released at the end of this scope, so MakeSurface may be
            // handed the same bytes and a missed clear would show.
            QImage dirty = MakeLargeImage(side, side, kPixelFormat);
            ASSERT_FALSE(dirty.isNull());
            dirty.fill(0xFFFFFFFFu);
        }
        const Surface s = MakeSurface(side, side);
        ASSERT_FALSE(s.isNull());
        EXPECT_EQ(s.format(), kPixelFormat);
        bool clear = true;
        for (int y = 0; y < side && clear; ++y)
            for (int x = 0; x < side; ++x) clear = clear && ConstRow(s, y)[x] == 0;
        EXPECT_TRUE(clear);
    }
    EXPECT_TRUE(MakeLargeImage(0, 4, kPixelFormat).isNull());
    EXPECT_TRUE(MakeLargeImage(1 << 20, 1 << 20, kPixelFormat).isNull());  // 4 TB
    EXPECT_TRUE(MakeSurface(1 << 20, 1 << 20).isNull());
}

// Every (alpha, colour) pair, in two colour channels at once, as a 256 x 256 picture.
QImage EveryAlphaAndColour(QImage::Format format) {
    QImage img(256, 256, format);
    // Row is alpha and column is red: row 100, column 10 holds alpha 100, red 10, green 245, blue
    // 5. The raw write needs a 32-bit format; with RGB32 it also puts values other than 255 in the
    // unused byte.
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c) FixtureRow(img, a)[c] = MakePix(a, c, 255 - c, c / 2);
    return img;
}

TEST(LargeImage, ConversionGivesWhatQtGivesInPlaceWhenUnshared) {
    struct Case {
        const char* name;
        QImage image;
    };
    QImage gray(37, 21, QImage::Format_Grayscale8);
    // The sum reaches 36 * 7 + 20 * 3 = 312, which wraps to 56 in a uchar. Rows of 37 bytes are
    // padded to 40, so pixels must be found row by row.
    for (int y = 0; y < gray.height(); ++y)
        for (int x = 0; x < gray.width(); ++x) gray.scanLine(y)[x] = uchar(x * 7 + y * 3);
    QImage indexed(33, 70, QImage::Format_Indexed8);
    indexed.setColorTable({qRgba(10, 20, 30, 255), qRgba(200, 100, 0, 128), qRgba(0, 0, 0, 0)});
    // Modulo 3 keeps each index inside the three-entry colour table.
    for (int y = 0; y < indexed.height(); ++y)
        for (int x = 0; x < indexed.width(); ++x) indexed.scanLine(y)[x] = uchar((x + y) % 3);
    QImage rgb888(65, 40, QImage::Format_RGB888);
    rgb888.fill(QColor(1, 2, 3));
    rgb888.setPixel(5, 5, qRgb(250, 128, 7));
    QImage rgba64 = EveryAlphaAndColour(QImage::Format_ARGB32).convertToFormat(QImage::Format_RGBA64);
    QImage opaque = EveryAlphaAndColour(QImage::Format_RGB32);
    const Case cases[] = {
        {"ARGB32", EveryAlphaAndColour(QImage::Format_ARGB32)},
        {"RGB32", opaque},
        {"Grayscale8", gray},
        {"Indexed8", indexed},
        {"RGB888", rgb888},
        {"RGBA64", rgba64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage expected = c.image.convertToFormat(kPixelFormat);
        // Shared with `c.image`: converted into new memory, the other holder untouched.
        QImage shared = c.image;
        const QImage converted = ConvertToPixelFormat(shared);
        EXPECT_TRUE(SamePixelBytes(converted, expected));
        EXPECT_TRUE(SamePixelBytes(shared, c.image));
        EXPECT_EQ(c.image.format(), shared.format());
        // The only holder of a 32-bit picture: the same memory, rewritten.
        QImage own = c.image.copy();
        // The address is taken before the move. Passing `own` as an lvalue would leave two holders
        // and rule out converting in place.
        const uchar* before = own.constBits();
        const QImage inPlace = ConvertToPixelFormat(std::move(own));
        EXPECT_TRUE(SamePixelBytes(inPlace, expected));
        // Formats of another depth need a buffer of a different size, so only 32-bit sources can
        // keep their address.
        if (c.image.depth() == 32) {
            EXPECT_EQ(inPlace.constBits(), before);
        }
    }
    EXPECT_TRUE(ConvertToPixelFormat(QImage()).isNull());
}

TEST(LargeImage, ConversionIntoLargeMemoryKeepsThePictureDescription) {
    QImage gray(kLargeSide, kLargeSide, QImage::Format_Grayscale8);
    gray.fill(77);
    // The two resolutions differ so that swapping X and Y would fail.
    gray.setDotsPerMeterX(5905);
    gray.setDotsPerMeterY(3937);
    gray.setOffset(QPoint(3, 4));
    gray.setText("Comment", "kept");
    gray.setColorSpace(QColorSpace::SRgb);
    const QImage out = ConvertToPixelFormat(gray);
    ASSERT_FALSE(out.isNull());
    EXPECT_TRUE(SamePixelBytes(out, gray.convertToFormat(kPixelFormat)));
    EXPECT_TRUE(HugePageAdvised(out.constBits()) || MappingFlags(out.constBits()).empty());
    EXPECT_EQ(out.dotsPerMeterX(), 5905);
    EXPECT_EQ(out.dotsPerMeterY(), 3937);
    EXPECT_EQ(out.offset(), QPoint(3, 4));
    EXPECT_EQ(out.text("Comment"), "kept");
    EXPECT_EQ(out.colorSpace(), QColorSpace(QColorSpace::SRgb));
}

TEST(LargeImage, MakeImageLeavesAPictureItSharesUnchanged) {
    const QImage argb = EveryAlphaAndColour(QImage::Format_ARGB32);
    const SharedPicture picture = MakeImage(argb);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->format(), kPixelFormat);
    EXPECT_EQ(argb.format(), QImage::Format_ARGB32);
    // Still the unmultiplied value; premultiplying by alpha 100 would have brought green 245 down
    // to about 96.
    EXPECT_EQ(argb.pixel(10, 100), MakePix(100, 10, 245, 5));
    EXPECT_TRUE(SamePixelBytes(*picture, argb.convertToFormat(kPixelFormat)));
}
