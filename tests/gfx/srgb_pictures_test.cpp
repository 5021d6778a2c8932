/*
 * Checks two ways of bringing a picture to sRGB. ConvertToSrgb recomputes the pixels of a
 * wide-gamut picture and drops its colour space tag, while TagAsSrgb sets the tag and leaves the
 * pixel values alone. Where there is nothing to change, the tests compare pixel addresses as well,
 * since QImage shares its pixels between copies until one of them is written.
 */
#include "gfx/srgb_pictures.h"

#include "wide_gamut_pictures.h"

#include <gtest/gtest.h>

#include <QColorSpace>

using namespace tq;
using namespace widegamut;

TEST(SrgbPictures, WideGamutPixelsBecomeTheirSrgbColoursAndLoseTheTag) {
    const struct {
        QColorSpace::NamedColorSpace space;
        QImage::Format format;
        const char* what;
    } cases[] = {
        {QColorSpace::AdobeRgb, QImage::Format_ARGB32_Premultiplied, "Adobe RGB, premultiplied"},
        {QColorSpace::AdobeRgb, QImage::Format_RGB32, "Adobe RGB, RGB32"},
        {QColorSpace::DisplayP3, QImage::Format_ARGB32_Premultiplied, "Display P3, premultiplied"},
    };
    for (const auto& c : cases) {
        QImage picture = WidePicture(c.space).convertToFormat(c.format);
        // The format change must not have lost the tag, or the conversion below would have no
        // source space to work from.
        ASSERT_EQ(picture.colorSpace(), QColorSpace(c.space)) << c.what;
        ConvertToSrgb(picture);
        EXPECT_FALSE(picture.colorSpace().isValid()) << c.what;
        EXPECT_EQ(picture.format(), c.format) << c.what;
        ExpectSrgbTruth(picture, c.space, 1, c.what);
    }
}

TEST(SrgbPictures, UntaggedAndSrgbPicturesKeepTheirPixels) {
    const QImage original = WidePicture(QColorSpace::SRgb).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage tagged = original;
    ConvertToSrgb(tagged);
    EXPECT_FALSE(tagged.colorSpace().isValid());
    QImage untagged = original;
    untagged.setColorSpace(QColorSpace());
    // Holds on to the same pixel block, so any write to untagged would detach it and give it a new
    // address.
    const QImage before = untagged;
    ConvertToSrgb(untagged);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            ASSERT_EQ(tagged.pixel(x, y), original.pixel(x, y)) << x << "," << y;
            ASSERT_EQ(untagged.pixel(x, y), original.pixel(x, y)) << x << "," << y;
        }
    EXPECT_EQ(untagged.constBits(), before.constBits()) << "nothing to do: still the same pixels, not a copy";
}

TEST(SrgbPictures, TagAsSrgbCopiesNothingItDoesNotHaveTo) {
    QImage alone(16, 16, QImage::Format_ARGB32_Premultiplied);
    alone.fill(0xFF102030u);
    // constBits never detaches; the non-const bits could copy the pixels itself and spoil the
    // comparison.
    const uchar* bits = alone.constBits();
    TagAsSrgb(alone);
    EXPECT_EQ(alone.colorSpace(), QColorSpace(QColorSpace::SRgb));
    EXPECT_EQ(alone.constBits(), bits) << "an unshared picture is tagged where it is";
    QImage shared = alone;
    TagAsSrgb(shared);
    EXPECT_EQ(shared.constBits(), bits) << "already sRGB: left alone";
    QImage wide = WidePicture(QColorSpace::AdobeRgb);
    TagAsSrgb(wide);
    EXPECT_EQ(wide.colorSpace(), QColorSpace(QColorSpace::SRgb)) << "only the tag changes";
    // The stored number stays as it was under the new tag; a conversion would have changed it.
    EXPECT_EQ(wide.pixel(kProbes[1][0], kProbes[1][1]), kBlocks[1].wide);
}
