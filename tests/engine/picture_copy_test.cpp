/*
 * Checks TryCopyPixels on a small picture whose grey values encode their own coordinates, so a
 * copied pixel tells where in the source it came from. The tests cover which rectangle is taken,
 * that the copy is independent of its source and in kPixelFormat, and when a null image comes
 * back.
 */
#include "engine/picture_copy.h"

#include "gfx/image.h"

#include <gtest/gtest.h>

using namespace tq;

namespace {

// A 7 x 5 picture whose pixel (x, y) is opaque grey 10 y + x.
QImage Numbered() {
    QImage image(7, 5, kPixelFormat);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            // With x below 10 no two pixels share a value, and the largest, 46 at (6, 4), fits a
            // colour channel.
            const int v = 10 * y + x;
            image.setPixel(x, y, qRgba(v, v, v, 255));
        }
    return image;
}

int Grey(const QImage& image, int x, int y) { return qRed(image.pixel(x, y)); }

} // namespace

TEST(CopyPixels, TakesThePartAsked) {
    const QImage source = Numbered();
    struct Case {
        QRect rect;
        QRect expected;  // the part of the source the copy holds
    };
    const Case cases[] = {
        {QRect(), QRect(0, 0, 7, 5)},
        {QRect(2, 1, 3, 3), QRect(2, 1, 3, 3)},
        {QRect(5, 3, 10, 10), QRect(5, 3, 2, 2)},  // clipped to the picture
    };
    for (const Case& c : cases) {
        const QImage copy = TryCopyPixels(source, c.rect);
        ASSERT_EQ(copy.size(), c.expected.size()) << c.rect.x() << "," << c.rect.y();
        EXPECT_EQ(copy.format(), kPixelFormat);
        // In the clipped case, copy pixel (1, 1) must be source pixel (6, 4), grey 46.
        for (int y = 0; y < copy.height(); ++y)
            for (int x = 0; x < copy.width(); ++x)
                EXPECT_EQ(Grey(copy, x, y), 10 * (c.expected.y() + y) + c.expected.x() + x) << x << "," << y;
    }
}

TEST(CopyPixels, OwnsItsPixelsAndConvertsOtherFormats) {
    QImage source = Numbered();
    const QImage copy = TryCopyPixels(source, QRect(1, 1, 2, 2));
    source.fill(Qt::black);
    EXPECT_EQ(Grey(copy, 0, 0), 11);  // the source drawn over afterwards
    const QImage rgb = Numbered().convertToFormat(QImage::Format_RGB888);
    const QImage converted = TryCopyPixels(rgb, QRect(3, 2, 2, 1));
    EXPECT_EQ(converted.format(), kPixelFormat);
    // Copy pixel (1, 0) is source pixel (4, 2), hence 10 * 2 + 4 = 24.
    EXPECT_EQ(Grey(converted, 1, 0), 24);
}

TEST(CopyPixels, NothingWithoutMemoryOrPixels) {
    EXPECT_TRUE(TryCopyPixels(QImage()).isNull());
    EXPECT_TRUE(TryCopyPixels(Numbered(), QRect(20, 20, 3, 3)).isNull());
    FailPictureCopiesForTesting(1);
    EXPECT_TRUE(TryCopyPixels(Numbered()).isNull());
    // Zero lifts the forced failure, and the same copy then succeeds.
    FailPictureCopiesForTesting(0);
    EXPECT_FALSE(TryCopyPixels(Numbered()).isNull());
}
