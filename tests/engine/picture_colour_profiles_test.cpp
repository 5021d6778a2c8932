// Colour profiles through the decoder chain and the encoder: what a file's profile
// says is converted to sRGB on the way in, and every written file says sRGB.
#include "engine/effect_dispatch.h"
#include "engine/headless_mode.h"
#include "engine/heif_decoding.h"
#include "engine/picture_decoding.h"

#include "heif_files.h"
#include "wide_gamut_pictures.h"

#include <gtest/gtest.h>

#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tq {
namespace {

using heiffiles::HeifColour;
using heiffiles::WriteHeif;
using namespace widegamut;

class PictureColourProfilesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString Path(const QString& name) const { return dir.filePath(name); }

    // Writes `picture` with Qt's writer (which embeds the picture's profile) and checks
    // that the file carries it, so that a test never passes on a file without one.
    QString WriteTagged(const QString& name, const QImage& picture, const char* format, int quality = -1) {
        QImageWriter writer(Path(name), format);
        writer.setQuality(quality);
        EXPECT_TRUE(writer.write(picture)) << name.toStdString();
        EXPECT_EQ(QImageReader(Path(name)).read().colorSpace(), picture.colorSpace())
            << name.toStdString() << " keeps no profile";
        return Path(name);
    }

    QTemporaryDir dir;
};

TEST_F(PictureColourProfilesTest, WideGamutFilesOpenAsTheirSrgbColours) {
    const struct {
        const char* name;
        const char* format;
        QColorSpace::NamedColorSpace space;
        QImage::Format pixels;  // as written
        int quality;
        int tolerance;  // 1 for the conversion; more for lossy formats
    } cases[] = {
        {"adobe.png", "png", QColorSpace::AdobeRgb, QImage::Format_ARGB32, -1, 1},
        {"adobe16.png", "png", QColorSpace::AdobeRgb, QImage::Format_RGBA64, -1, 1},
        {"adobe.jpg", "jpg", QColorSpace::AdobeRgb, QImage::Format_ARGB32, 95, 3},
        {"adobe.webp", "webp", QColorSpace::AdobeRgb, QImage::Format_ARGB32, 100, 1},  // lossless
        {"adobe.tif", "tiff", QColorSpace::AdobeRgb, QImage::Format_ARGB32, -1, 1},
        {"p3.png", "png", QColorSpace::DisplayP3, QImage::Format_ARGB32, -1, 1},
        {"p3.jpg", "jpg", QColorSpace::DisplayP3, QImage::Format_ARGB32, 95, 3},
    };
    for (const auto& c : cases) {
        const QString path = WriteTagged(c.name, WidePicture(c.space).convertToFormat(c.pixels), c.format, c.quality);
        PictureDecodeFailure failure = PictureDecodeFailure::Undecodable;
        const QImage picture = DecodePictureFile(path, &failure);
        EXPECT_EQ(failure, PictureDecodeFailure::None) << c.name;
        ASSERT_FALSE(picture.isNull()) << c.name;
        EXPECT_EQ(picture.format(), QImage::Format_ARGB32_Premultiplied) << c.name;
        EXPECT_FALSE(picture.colorSpace().isValid()) << c.name << ": sRGB pixels carry no tag, as the effects' do";
        ExpectSrgbTruth(picture, c.space, c.tolerance, c.name);
    }
}

TEST_F(PictureColourProfilesTest, SrgbAndUntaggedFilesKeepTheirPixels) {
    QImage untagged = WidePicture(QColorSpace::SRgb);
    untagged.setColorSpace(QColorSpace());
    const QString paths[] = {WriteTagged("srgb.png", WidePicture(QColorSpace::SRgb), "png"),
                             WriteTagged("plain.png", untagged, "png")};
    for (const QString& path : paths) {
        const QImage picture = DecodePictureFile(path);
        ASSERT_EQ(picture.size(), QSize(kWidth, kHeight)) << path.toStdString();
        EXPECT_FALSE(picture.colorSpace().isValid()) << path.toStdString();
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                ASSERT_EQ(picture.pixel(x, y), kBlocks[BlockAt(x, y)].wide) << path.toStdString() << " " << x << "," << y;
    }
}

// What the encoder writes says it is sRGB, whichever writer writes it (a large PNG
// goes through the banded writer), and the pixels are those given.
TEST_F(PictureColourProfilesTest, WrittenFilesAreTaggedSrgb) {
    QImage small = WidePicture(QColorSpace::SRgb).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    small.setColorSpace(QColorSpace());
    QImage large = small.scaled(1024, 1024);  // a megapixel: the banded writer's size
    const struct {
        const char* name;
        const QImage* picture;
        int tolerance;
    } cases[] = {{"s.jpg", &small, 3}, {"s.png", &small, 0}, {"s.webp", &small, 4}, {"l.png", &large, 0}};
    for (const auto& c : cases) {
        EncodePictureFile(*c.picture, Path(c.name), 95);
        const QImage back = QImageReader(Path(c.name)).read();
        ASSERT_FALSE(back.isNull()) << c.name;
        EXPECT_EQ(back.colorSpace(), QColorSpace(QColorSpace::SRgb)) << c.name;
        if (c.tolerance == 0) {
            QImage pixels = back.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            pixels.setColorSpace(QColorSpace());
            EXPECT_EQ(pixels, *c.picture) << c.name;
        }
        else
            ExpectSrgbTruth(back.scaled(kWidth, kHeight), QColorSpace::SRgb, c.tolerance, c.name);
        EXPECT_FALSE(c.picture->colorSpace().isValid()) << "the caller's picture is not touched";
    }
}

// An Adobe RGB photograph opened and saved as JPEG again keeps its colours: before,
// the pixels were written as they were, without the profile, and read back as sRGB.
TEST_F(PictureColourProfilesTest, AnAdobeRgbJpegSavedAgainKeepsItsColours) {
    const QString original = WriteTagged("adobe.jpg", WidePicture(QColorSpace::AdobeRgb), "jpg", 95);
    EncodePictureFile(DecodePictureFile(original), Path("again.jpg"), 92);
    ExpectSrgbTruth(DecodePictureFile(Path("again.jpg")), QColorSpace::AdobeRgb, 4, "decoded again");
    // Another program that reads the profile sees the same.
    QImage seen = QImageReader(Path("again.jpg")).read();
    seen.convertToColorSpace(QColorSpace::SRgb);
    ExpectSrgbTruth(seen, QColorSpace::AdobeRgb, 4, "read by Qt with the profile");
}

// The mean and the largest difference of the colour channels of two pictures of one size.
struct ChannelDifference {
    double mean = 0;
    int worst = 0;
};
ChannelDifference Difference(const QImage& a, const QImage& b) {
    ChannelDifference d;
    EXPECT_EQ(a.size(), b.size());
    if (a.size() != b.size()) return d;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (const int k : {std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))}) {
                sum += k;
                d.worst = std::max(d.worst, k);
            }
        }
    d.mean = sum / (3.0 * a.width() * a.height());
    return d;
}

// A photograph in Adobe RGB, as a camera set to Adobe RGB writes it: opened, it is
// the photograph (to the rounding of the two colour spaces' 8-bit steps); opened
// again after a save as JPEG at 92, it is as far from the photograph as a JPEG save
// of the sRGB photograph itself at 92 (2.7 levels on average). Taken as sRGB, its
// numbers are 8.2 levels off on average and 28 at worst.
TEST_F(PictureColourProfilesTest, AnAdobeRgbPhotographOpensAndSavesAsThePhotograph) {
    QImage photo(QStringLiteral(TM_TESTDATA_DIR "/photos/coffee.png"));
    ASSERT_FALSE(photo.isNull());
    photo = photo.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    photo.setColorSpace(QColorSpace::SRgb);
    const QString adobe = WriteTagged("coffee.png", photo.convertedToColorSpace(QColorSpace::AdobeRgb), "png");
    photo.setColorSpace(QColorSpace());

    const QImage opened = DecodePictureFile(adobe);
    const ChannelDifference open = Difference(opened, photo);
    EXPECT_LT(open.mean, 0.5);
    EXPECT_LE(open.worst, 2);

    EncodePictureFile(opened, Path("saved.jpg"), 92);
    const ChannelDifference saved = Difference(DecodePictureFile(Path("saved.jpg")), photo);
    EXPECT_LT(saved.mean, 3.0);
}

// ---- HEIC and AVIF ----

// The wide blocks as HEIC or AVIF with a profile; skips the test when libheif cannot
// encode here.
#define WRITE_HEIF_OR_SKIP(picture, format, path, colour)                                  \
    do {                                                                                   \
        if (!WriteHeif(picture, format, path, colour))                                     \
            GTEST_SKIP() << "this libheif has no encoder for " #format " to make the file"; \
    } while (false)

TEST_F(PictureColourProfilesTest, HeifProfilesAreReadAndConverted) {
    struct Case {
        const char* name;
        heif_compression_format format;
        HeifColour colour;
        QColorSpace tag;                          // what DecodeHeifFile tags the picture with
        QColorSpace::NamedColorSpace pixelSpace;  // the space the written pixels are in
    };
    HeifColour adobeIcc;
    adobeIcc.icc = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    HeifColour p3;
    p3.primaries = heif_color_primaries_SMPTE_EG_432_1;  // Display P3, sRGB's curve
    HeifColour bt709;
    bt709.primaries = heif_color_primaries_ITU_R_BT_709_5;
    // (No HEIC with a colour description: libheif's HEVC encoder writes it only into
    // the coded picture, where libheif does not report it.)
    const Case cases[] = {
        {"adobe.heic", heif_compression_HEVC, adobeIcc, QColorSpace(QColorSpace::AdobeRgb), QColorSpace::AdobeRgb},
        {"adobe.avif", heif_compression_AV1, adobeIcc, QColorSpace(QColorSpace::AdobeRgb), QColorSpace::AdobeRgb},
        {"p3.avif", heif_compression_AV1, p3, QColorSpace(QColorSpace::DisplayP3), QColorSpace::DisplayP3},
        {"bt709.avif", heif_compression_AV1, bt709, QColorSpace(QColorSpace::SRgb), QColorSpace::SRgb},
    };
    for (const Case& c : cases) {
        WRITE_HEIF_OR_SKIP(WidePicture(c.pixelSpace), c.format, Path(c.name), c.colour);
        const QImage tagged = DecodeHeifFile(Path(c.name));
        ASSERT_FALSE(tagged.isNull()) << c.name;
        EXPECT_EQ(tagged.colorSpace(), c.tag) << c.name;
        PictureDecodeFailure failure = PictureDecodeFailure::Undecodable;
        const QImage picture = DecodePictureFile(Path(c.name), &failure);
        EXPECT_EQ(failure, PictureDecodeFailure::None) << c.name;
        EXPECT_FALSE(picture.colorSpace().isValid()) << c.name;
        ExpectSrgbTruth(picture, c.pixelSpace, 6, c.name);
    }
}

// A colour description with a linear curve: grey 128 stored linearly is sRGB's 188
// (1.055 × (128/255)^(1/2.4) − 0.055 = 0.7367, × 255 = 187.9).
TEST_F(PictureColourProfilesTest, ALinearHeifCurveIsTakenIntoAccount) {
    QImage grey(32, 32, QImage::Format_ARGB32);
    grey.fill(0xFF808080u);
    HeifColour linear;
    linear.primaries = heif_color_primaries_ITU_R_BT_709_5;
    linear.transfer = heif_transfer_characteristic_linear;
    WRITE_HEIF_OR_SKIP(grey, heif_compression_AV1, Path("linear.avif"), linear);
    const QImage picture = DecodePictureFile(Path("linear.avif"));
    ASSERT_FALSE(picture.isNull());
    const QRgb c = picture.pixel(16, 16);
    EXPECT_NEAR(qRed(c), 188, 4);
    EXPECT_NEAR(qGreen(c), 188, 4);
    EXPECT_NEAR(qBlue(c), 188, 4);
}

// ---- the headless mode ----

void CopiesTheSource(const SharedPicture& source, QImage& dest, int, int, int, int, int, bool) {
    for (int y = 0; y < dest.height(); ++y)
        std::memcpy(dest.scanLine(y), source->constScanLine(y), size_t(dest.width()) * 4);
}

constexpr int kCopyingEffect = 9602;

// The headless mode opens what the window opens, through the same chain: HEIC and
// AVIF files, and a wide-gamut file as its sRGB colours; its output says sRGB.
TEST_F(PictureColourProfilesTest, TheHeadlessModeOpensHeifAndConvertsProfiles) {
    HeifColour p3;
    p3.primaries = heif_color_primaries_SMPTE_EG_432_1;
    struct Case {
        QString input;
        QColorSpace::NamedColorSpace space;
        int tolerance;
    };
    std::vector<Case> cases{{WriteTagged("adobe.png", WidePicture(QColorSpace::AdobeRgb), "png"),
                             QColorSpace::AdobeRgb, 1}};
    if (WriteHeif(WidePicture(QColorSpace::SRgb), heif_compression_HEVC, Path("plain.heic")))
        cases.push_back({Path("plain.heic"), QColorSpace::SRgb, 6});
    if (WriteHeif(WidePicture(QColorSpace::DisplayP3), heif_compression_AV1, Path("p3.avif"), p3))
        cases.push_back({Path("p3.avif"), QColorSpace::DisplayP3, 6});
    SetTestEffectProc(kCopyingEffect, CopiesTheSource);
    for (const Case& c : cases) {
        const QString output = Path("out.png");
        QFile::remove(output);
        const WcTestOutcome outcome = RunWcTest({"prog", "--wctest", c.input, output, "50", "50", "50", "50", "50",
                                                 QString::number(kCopyingEffect)});
        EXPECT_TRUE(outcome.ok) << c.input.toStdString();
        EXPECT_EQ(outcome.status, QStringLiteral("ok effect=%1 64x48 P=50,50,50,50,50").arg(kCopyingEffect))
            << c.input.toStdString();
        const QImage written = QImageReader(output).read();
        EXPECT_EQ(written.colorSpace(), QColorSpace(QColorSpace::SRgb)) << c.input.toStdString();
        ExpectSrgbTruth(written, c.space, c.tolerance, c.input.toStdString());
    }
    SetTestEffectProc(kCopyingEffect, nullptr);
    if (cases.size() < 3) GTEST_SKIP() << "this libheif cannot encode HEIC or AVIF: only the PNG was run";
}

// A damaged AVIF whose colour description libheif reads with an error after handing it
// out (found by fuzzing): it opens or fails without leaving the description behind, as
// the leak checker of the instrumented build sees.
TEST(HeifColourDescription, ADamagedDescriptionIsFreed) {
    static const char kDamagedAvif[] =
    "\x00\x00\x00\x1c\x66\x74\x79\x70\x61\x76\x69\x66\x00\x00\x00\x00"
    "\x61\x76\x69\x66\x6d\x69\x66\x31\x6d\x69\x61\x66\x00\x00\x01\x98"
    "\x6d\x65\x74\x61\x00\x00\x00\x00\x00\x00\x00\x21\x68\x64\x6c\x72"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x70\x69\x63\x74\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x0e\x70\x69\x74"
    "\x6d\x00\x00\x00\x00\x00\x01\x00\x00\x00\x34\x69\x6c\x6f\x63\x00"
    "\x00\x00\x00\x44\x40\x00\x02\x00\x02\x00\x00\x00\x00\x01\xbc\x00"
    "\x01\x00\x00\x00\x00\x00\x00\x00\x17\x00\x01\x00\x00\x00\x00\x01"
    "\xd3\x00\x01\x00\x00\x00\x00\x00\x00\x01\x0b\x00\x00\x00\x38\x69"
    "\x69\x6e\x66\x00\x00\x00\x00\x00\x02\x00\x00\x00\x15\x69\x6e\x66"
    "\x65\x02\x00\x00\x00\x00\x01\x00\x00\x61\x76\x30\x31\x00\x00\x00"
    "\x00\x15\x69\x6e\x66\x65\x02\x00\x00\x00\x00\x02\x00\x00\x61\x76"
    "\x30\x31\x00\x00\x00\x00\xd7\x69\x70\x72\x70\x00\x00\x00\xb1\x69"
    "\x70\x63\x6f\x00\x00\x00\x13\x63\x6f\x6c\x72\x6e\x63\x6c\x78\x00"
    "\x02\x00\x02\x00\x80\x06\x00\x00\x00\x0c\x61\x76\x31\x43\x81\x00"
    "\x1c\x00\x00\x00\x00\x14\x69\x73\x70\x65\x00\x00\x00\x00\x00\x00"
    "\x00\x30\x00\x00\x00\x20\x00\x00\x00\x0e\x70\x69\x78\x69\x00\x00"
    "\x00\x00\x01\x08\x00\x00\x00\x38\x61\x75\x78\x43\x00\x00\x00\x00"
    "\x75\x72\x6e\x3a\x6d\x70\x65\x67\x3a\x6d\x70\x65\x67\x42\x3a\x63"
    "\x69\x63\x70\x3a\x73\x79\x73\x74\x65\x6d\x73\x3a\x61\x75\x78\x69"
    "\x6c\x69\x61\x72\x79\x3a\x61\x6c\x70\x68\x61\x00\x00\x00\x00\x0c"
    "\x61\x76\x31\x43\x81\x00\x0c\x00\x00\x00\x00\x14\x69\x73\x70\x65"
    "\x00\x00\x00\x00\x00\x00\x00\x30\x00\x00\x00\x20\x00\x00\x00\x10"
    "\x70\x69\x78\x69\x00\x00\x00\x00\x03\x08\x08\x08\x00\x00\x00\x1e"
    "\x69\x70\x6d\x61\x00\x00\x00\x00\x00\x00\x00\x02\x00\x01\x04\x81"
    "\x86\x07\x88\x00\x02\x04\x82\x03\x84\x85\x00\x00\x00\x1a\x69\x72"
    "\x65\x66\x00\x00\x00\x00\x00\x00\x00\x0e\x61\x75\x78\x6c\x00\x02"
    "\x00\x01\x00\x01\x00\x00\x01\x2a\x6d\x64\x61\x74\x12\x00\x0a\x06"
    "\x18\x15\x2f\xfb\x0a\x80\x32\x0b\x18\x00\x28\xa1\x00\xb5\x3b\x99"
    "\x86\xa0\x40\x12\x00\x0a\x09\x18\x15\x2f\xfb\x04\x08\x08\x1a\x10"
    "\x32\xfb\x01\x18\x00\x0a\x28\xa2\x85\x00\xf1\x32\xa3\xda\xf0\x22"
    "\x32\xad\x09\xe2\xd1\xa5\xd3\x1e\x7f\x47\x2a\x12\xce\x56\xbb\x59"
    "\x0d\x7f\x36\xfc\x79\x34\x9a\xa4\x09\x9f\x9b\x31\xd9\x04\x7d\xba"
    "\x75\xf4\x5a\x44\x2f\x99\xda\x0c\x9b\x16\x60\x02\x1d\xdc\x23\x3d"
    "\x3f\xe3\xa2\xf2\x75\x19\x30\x63\x80\xda\x02\xed\x52\x61\x25\x32"
    "\xf6\x55\x9a\x4f\x86\xa1\x53\xc7\xdf\xb8\xcf\x07\x5c\xc3\x6e\xe2"
    "\xe8\xc7\x0c\xdf\x3a\x68\xba\xc2\x22\x27\x6c\x2b\x0a\xf6\xb3\x56"
    "\xdb\x28\xde\xfb\x5a\x9e\x1b\xb2\x93\x18\xca\x83\x5b\xa4\xe0\xc6"
    "\x90\xa8\x03\x51\x31\x5b\x83\x04\x5b\xd7\x3f\x03\x2e\x42\x22\xa4"
    "\xea\xe4\xcd\xce\x7b\xa5\xc0\x20\xee\xcf\xd0\x82\x1e\xa1\x7d\x76"
    "\x6d\x7e\xc5\xea\xf1\x77\xbe\x61\x6c\x16\x86\xb1\x57\xcc\xc6\x2b"
    "\xbb\xb1\x16\x1b\xc5\x03\x09\x23\x33\x54\xd3\x34\x51\x5c\x46\x8c"
    "\xdd\x44\x29\x97\xa8\xc4\xa4\x6a\xac\x1d\x38\x70\x5b\x3b\xe1\x45"
    "\xef\xdc\x5a\xca\x3e\x9b\x2c\x2e\x03\xa0\x8f\xaa\x95\xc8\x4c\x71"
    "\x61\xd0\x62\x43\xb3\x0f\x93\x8c\x0a\x32\x72\x83\xff\x16\x42\xea"
    "\x83\xe1\xcf\x48\x1c\x0a\xa8\x36\x67\x70\xa6\x8b\xf7\x58";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("damaged.avif"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kDamagedAvif, sizeof(kDamagedAvif) - 1);
    file.close();
    PictureDecodeFailure failure = PictureDecodeFailure::None;
    const QImage picture = DecodePictureFile(path, &failure);
    EXPECT_EQ(picture.isNull(), failure != PictureDecodeFailure::None);
}

} // namespace
} // namespace tq
