/*
 * Saves generated pictures as PNG and JPEG, decodes them with DecodePictureFile and compares the
 * pixels with Qt's own reading of the same file. The pictures reach the large-block threshold, so
 * the test can also look at the memory mapping behind the decoded pixels.
 */
#include "engine/picture_decoding.h"
#include "fixture_mappings.h"
#include "fixture_rows.h"
#include "gfx/image.h"
#include "gfx/large_buffer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>


namespace tq {
namespace {

// A picture with every pixel different, large enough for the large-block memory.
QImage Pattern(QImage::Format format, bool translucent) {
    QImage img(1100, 1000, format);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgba(x & 255, y & 255, (x * 7 + y * 3) & 255, translucent ? (x + 2 * y) & 255 : 255));
    // 4,400,000 bytes at four bytes a pixel; should the threshold rise above that, compilation
    // fails instead of the test quietly covering smaller blocks.
    static_assert(size_t(1100) * 1000 * 4 >= kLargeBlockBytes);
    return img;
}

TEST(PictureDecodingMemory, DecodesIntoLargeBlockMemoryGivingWhatQtGives) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* name;
        QImage picture;
        const char* format;
    };
    const Case cases[] = {
        {"opaque.png", Pattern(QImage::Format_RGB32, false), "png"},
        {"translucent.png", Pattern(QImage::Format_ARGB32, true), "png"},
        {"photo.jpg", Pattern(QImage::Format_RGB32, false), "jpg"},
        {"grey.png", Pattern(QImage::Format_RGB32, false).convertToFormat(QImage::Format_Grayscale8), "png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        ASSERT_TRUE(c.picture.save(path, c.format));
        // Starts as a failure, so None can only have come from the decoder.
        PictureDecodeFailure failure = PictureDecodeFailure::Undecodable;
        const QImage decoded = DecodePictureFile(path, &failure);
        ASSERT_EQ(failure, PictureDecodeFailure::None);
        ASSERT_FALSE(decoded.isNull());
        EXPECT_EQ(decoded.format(), kPixelFormat);
        // The reference is Qt's reading of the file, not c.picture, because JPEG does not keep
        // exact pixels.
        EXPECT_TRUE(SamePixelBytes(decoded, QImage(path).convertToFormat(kPixelFormat)));
        // The huge-page advice is checked only when mapping flags were found for the pixels'
        // address.
        if (!MappingFlags(decoded.constBits()).empty()) {
            EXPECT_TRUE(HugePageAdvised(decoded.constBits()));
        }
    }
}

} // namespace
} // namespace tq
