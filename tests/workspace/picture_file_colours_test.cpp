// Colour profiles on the window's way in and out: pictures open as their sRGB colours
// and every saved file says sRGB.
#include "workspace/picture_files.h"

#include "wide_gamut_pictures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

using namespace tq;
using namespace widegamut;

namespace {

class PictureFileColoursTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString Path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(PictureFileColoursTest, SavedPicturesSaySrgbInEveryFormat) {
    QImage picture = WidePicture(QColorSpace::SRgb).convertToFormat(kPixelFormat);
    picture.setColorSpace(QColorSpace());  // as the program holds its pictures
    for (const char* extension : {".jpg", ".JPEG", ".png", ".webp"}) {
        const QByteArray bytes = EncodeImageToBytes(picture, extension, 92, 300);
        ASSERT_FALSE(bytes.isEmpty()) << extension;
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        const QImage back = QImageReader(&buffer).read();
        ASSERT_FALSE(back.isNull()) << extension;
        EXPECT_EQ(back.colorSpace(), QColorSpace(QColorSpace::SRgb)) << extension;
        ExpectSrgbTruth(back, QColorSpace::SRgb, 4, extension);
        if (QByteArray(extension).toLower() != ".webp")  // WebP keeps no resolution
            EXPECT_EQ(qRound(back.dotsPerMeterX() * 0.0254), 300) << extension << ": the resolution is still there";
    }
    EXPECT_FALSE(picture.colorSpace().isValid()) << "the picture given is not changed";
}

// Open an Adobe RGB photograph, save it as JPEG, open the saved file: the colours
// are the photograph's (before, the Adobe RGB numbers were saved as they were and
// read back as sRGB: 34 levels off in the green block).
TEST_F(PictureFileColoursTest, AnAdobeRgbPhotographSavedAsJpegKeepsItsColours) {
    QImageWriter writer(Path("photo.jpg"), "jpg");
    writer.setQuality(95);
    ASSERT_TRUE(writer.write(WidePicture(QColorSpace::AdobeRgb)));
    const DecodedPicture opened = DecodeImageFileChecked(Path("photo.jpg"));
    ASSERT_TRUE(opened.image);
    ExpectSrgbTruth(*opened.image, QColorSpace::AdobeRgb, 3, "opened");
    EncodeImageToFile(opened.image, Path("saved.jpg"), 92, 96);
    const DecodedPicture again = DecodeImageFileChecked(Path("saved.jpg"));
    ASSERT_TRUE(again.image);
    ExpectSrgbTruth(*again.image, QColorSpace::AdobeRgb, 4, "saved and opened again");
}
