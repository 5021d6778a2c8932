/*
 * Takes pictures to disk and back in a temporary folder of each test's own. The decoding half
 * writes files with Qt, libheif or by hand, opens them with DecodeImageFileChecked and looks at
 * the picture, the failure and the message made from it. The encoding half saves with
 * EncodeImageToFile and then reads the raw bytes as well as the picture, since the resolution
 * records can only be checked in the bytes. Most pictures are the four flat quarters of
 * Quarters(), which ExpectQuarters finds again after a lossy codec. The failure tests also list
 * the folder, so that a leftover file shows.
 */
#include "workspace/picture_files.h"

#include "core/translation.h"
#include "file_bytes.h"
#include "heif_files.h"
#include "oriented_jpeg.h"
#include "gfx/exceptions.h"
#include "workspace/resolution_records.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

using namespace tq;
using namespace filebytes;
using heiffiles::WriteHeif;

namespace {

// 64 × 48: four flat quarters (red, green, blue, white) so lossy codecs keep the
// colours near the quarter centres.
QImage Quarters(QImage::Format format = QImage::Format_ARGB32) {
    QImage image(64, 48, format);
    const QRgb colours[4] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
    // The index counts the quarters row by row: (48, 12) gives 0 * 2 + 1, green, and (16, 36)
    // gives 1 * 2 + 0, blue.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) image.setPixel(x, y, colours[(y >= 24) * 2 + (x >= 32)]);
    return image;
}

// The colour near the centre of each quarter, each channel within `tolerance`.
void ExpectQuarters(const QImage& picture, int tolerance, const std::string& what) {
    // A failed ASSERT leaves only this helper, not the test that called it. It keeps the probes
    // below from reading outside a picture of the wrong size.
    ASSERT_EQ(picture.size(), QSize(64, 48)) << what;
    const struct {
        int x, y, r, g, b;
    } probes[] = {{16, 12, 255, 0, 0}, {48, 12, 0, 255, 0}, {16, 36, 0, 0, 255}, {48, 36, 255, 255, 255}};
    // The probes lie at the quarter centres, 16 pixels from the nearest side border and 12 from
    // the nearest upper or lower one, where the blur of a lossy codec at the edges hardly reaches.
    for (const auto& p : probes) {
        const QRgb c = picture.pixel(p.x, p.y);
        EXPECT_NEAR(qRed(c), p.r, tolerance) << what << " at " << p.x << "," << p.y;
        EXPECT_NEAR(qGreen(c), p.g, tolerance) << what << " at " << p.x << "," << p.y;
        EXPECT_NEAR(qBlue(c), p.b, tolerance) << what << " at " << p.x << "," << p.y;
        EXPECT_EQ(qAlpha(c), 255) << what;
    }
}

// Stands in for the step that writes the encoded bytes: half of them do reach the device before it
// reports failure, as on a disk that fills up.
bool HalfThenFail(QIODevice& device, const QByteArray& bytes) {
    device.write(bytes.constData(), bytes.size() / 2);
    return false;
}

class PictureFilesTest : public testing::Test {
protected:
    // GoogleTest makes a new fixture for each test, so each starts with an empty folder, which
    // goes away with its files at the end. The folder listings below rely on that.
    QTemporaryDir dir;
    QString Path(const QString& name) const { return dir.path() + "/" + name; }
};

} // namespace

// ---- decoding ----

TEST_F(PictureFilesTest, QtFormatsDecodeToPremultipliedPictures) {
    const struct {
        const char* name;
        const char* format;
        int tolerance;  // 0: lossless
    } cases[] = {
        {"a.png", "png", 0},   {"a.bmp", "bmp", 0},     {"a.tif", "tiff", 0},
        {"a.TIFF", "tiff", 0}, {"a.jpg", "jpg", 24},    {"a.jpeg", "jpg", 24}, {"a.webp", "webp", 24},
        {"png-named.jpg", "png", 0},  // the content decides, not the name
    };
    // The format is given to the writer explicitly, so that a PNG can be stored under a .jpg name.
    // The lossless cases compare every pixel: the quarters are opaque, so going to premultiplied
    // and back changes nothing.
    for (const auto& c : cases) {
        QImageWriter writer(Path(c.name), c.format);
        ASSERT_TRUE(writer.write(Quarters())) << c.name;
        const DecodedPicture decoded = DecodeImageFileChecked(Path(c.name));
        ASSERT_TRUE(decoded.image) << c.name;
        EXPECT_EQ(decoded.failure, PictureDecodeFailure::None) << c.name;
        EXPECT_EQ(decoded.image->format(), kPixelFormat) << c.name;
        if (c.tolerance == 0)
            EXPECT_EQ(decoded.image->convertToFormat(QImage::Format_ARGB32), Quarters()) << c.name;
        else
            ExpectQuarters(*decoded.image, c.tolerance, c.name);
    }
}

// A photograph's EXIF orientation is applied on opening: each of the eight turns and
// mirrorings puts the stored quarters where the tag says.
TEST_F(PictureFilesTest, JpegsAreTurnedByTheirExifOrientation) {
    using namespace oriented_jpeg;
    for (const OrientedCorners& c : kOrientedCorners) {
        // Adds the orientation to the message of any check that fails in this round, as the checks
        // themselves do not name it.
        SCOPED_TRACE(c.orientation);
        const QString path = Path(QStringLiteral("oriented%1.jpg").arg(c.orientation));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QuarteredJpegWithOrientation(c.orientation));
        // The file has to be closed before decoding, or bytes still in QFile's buffer would be
        // missing from it.
        file.close();
        const DecodedPicture decoded = DecodeImageFileChecked(path);
        ASSERT_TRUE(decoded.image);
        const QImage& p = *decoded.image;
        // Orientations that include a quarter turn exchange width and height, so the corner
        // positions below are taken from the decoded picture and not from the stored one.
        EXPECT_EQ(p.size(), c.sidesSwapped ? QSize(kQuarteredHeight, kQuarteredWidth)
                                           : QSize(kQuarteredWidth, kQuarteredHeight));
        const int r = p.width() - 9, b = p.height() - 9;  // 8 pixels in from each corner
        EXPECT_TRUE(NearColour(p.pixel(8, 8), c.topLeft)) << std::hex << p.pixel(8, 8);
        EXPECT_TRUE(NearColour(p.pixel(r, 8), c.topRight)) << std::hex << p.pixel(r, 8);
        EXPECT_TRUE(NearColour(p.pixel(8, b), c.bottomLeft)) << std::hex << p.pixel(8, b);
        EXPECT_TRUE(NearColour(p.pixel(r, b), c.bottomRight)) << std::hex << p.pixel(r, b);
    }
}

TEST_F(PictureFilesTest, GifDecodes) {
    // Qt writes no GIF: a 1 × 1 GIF89a by hand, its one pixel colour 0 of a two-entry
    // table (white, black).
    ASSERT_TRUE(WriteAll(Path("a.gif"), Hex("47 49 46 38 39 61 01 00 01 00 80 00 00 FF FF FF 00 00 00"
                                            "21 F9 04 00 00 00 00 00 2C 00 00 00 00 01 00 01 00 00"
                                            "02 02 44 01 00 3B")));
    const SharedPicture decoded = DecodeImageFile(Path("a.gif"));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), QSize(1, 1));
    EXPECT_EQ(ConstRow(*decoded, 0)[0], 0xFFFFFFFFu);
}

TEST_F(PictureFilesTest, TransparencyIsKeptPremultiplied) {
    QImage picture(2, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(255, 0, 0, 128));
    picture.setPixel(1, 0, qRgba(10, 20, 30, 0));
    ASSERT_TRUE(picture.save(Path("t.png")));
    const SharedPicture decoded = DecodeImageFile(Path("t.png"));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(ConstRow(*decoded, 0)[0], 0x80800000u);  // 255 × 128 / 255 = 128
    // With alpha 0 the premultiplied value is 0 in every channel, so the (10, 20, 30) of the file
    // is gone; code that works on opened pictures cannot get it back.
    EXPECT_EQ(ConstRow(*decoded, 0)[1], 0x00000000u);
}

TEST_F(PictureFilesTest, HeifPicturesDecodeThroughLibheif) {
    const struct {
        const char* name;
        heif_compression_format format;
    } cases[] = {
        {"a.heic", heif_compression_HEVC},
        {"a.avif", heif_compression_AV1},
        {"avif-named.jpg", heif_compression_AV1},  // the chain does not go by the name
        {"a.HEIF", heif_compression_HEVC},
    };
    // Counts the files that could be made. A libheif build may lack the HEVC or the AV1 encoder;
    // such cases are passed over, and the test is reported as skipped only when none could be
    // made.
    int written = 0;
    for (const auto& c : cases) {
        if (!WriteHeif(Quarters(), c.format, Path(c.name))) continue;
        ++written;
        // A precondition of the test: if Qt could read the file through a plugin of its own, a
        // good result would say nothing about the libheif path.
        ASSERT_TRUE(QImageReader(Path(c.name)).read().isNull()) << "Qt reads " << c.name << " itself";
        const DecodedPicture decoded = DecodeImageFileChecked(Path(c.name));
        ASSERT_TRUE(decoded.image) << c.name;
        EXPECT_EQ(decoded.failure, PictureDecodeFailure::None);
        EXPECT_EQ(decoded.image->format(), kPixelFormat);
        ExpectQuarters(*decoded.image, 24, c.name);
    }
    if (written == 0) GTEST_SKIP() << "this libheif has no HEVC or AV1 encoder to make test files";
}

TEST_F(PictureFilesTest, UndecodableFilesGiveTheFailedToLoadMessage) {
    ASSERT_TRUE(WriteAll(Path("empty.png"), QByteArray()));
    ASSERT_TRUE(WriteAll(Path("junk.png"), "not a picture at all"));
    ASSERT_TRUE(WriteAll(Path("junk.avif"), "not a picture at all"));
    ASSERT_TRUE(WriteAll(Path("junk.heic"), Hex("00 00 00 18 66 74 79 70 68 65 69 63 00 00 00 00 6D 69 66 31")));
    // A folder with a picture's extension exists but cannot be read as a file; it has to end in
    // the same failure as a missing one.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.jpg"));
    QStringList names{"missing.png", "empty.png", "junk.png", "junk.avif", "junk.heic", "folder.jpg"};
    // A HEIC cut in half, when one can be made here.
    if (WriteHeif(Quarters(), heif_compression_HEVC, Path("whole.heic"))) {
        ASSERT_TRUE(WriteAll(Path("cut.heic"), ReadAll(Path("whole.heic")).first(ReadAll(Path("whole.heic")).size() / 2)));
        names << "cut.heic";
    }
    // The missing, empty, damaged and cut files all give the one failure Undecodable. TooLarge is
    // kept for pictures whose size is known and does not fit, as the memory test further down
    // shows.
    for (const QString& name : names) {
        const DecodedPicture decoded = DecodeImageFileChecked(Path(name));
        EXPECT_FALSE(decoded.image) << name.toStdString();
        EXPECT_EQ(decoded.failure, PictureDecodeFailure::Undecodable) << name.toStdString();
        EXPECT_FALSE(DecodeImageFile(Path(name))) << name.toStdString();
        // No further line for AVIF on this system.
        EXPECT_EQ(OpenFailureMessage(Path(name), decoded.failure), "Failed to load image: " + Path(name));
    }
}

namespace {

// The memory figure the decoders check against, for one test.
class AvailableMemoryForTest {
public:
    // The destructor puts -1 back on every way out of the scope, so a figure set for one test does
    // not carry over into the next.
    explicit AvailableMemoryForTest(qint64 bytes) { SetAvailableMemoryForTesting(bytes); }
    ~AvailableMemoryForTest() { SetAvailableMemoryForTesting(-1); }
};

// A PNG whose header claims `size` (with a matching header CRC) over tiny data.
QByteArray PngClaiming(QSize size) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImage(4, 4, QImage::Format_ARGB32).save(&buffer, "png");
    // Bytes 0 to 7 are the PNG signature, 8 to 15 the length and type of the IHDR chunk; its data
    // starts with the width at 16 and the height at 20, each four bytes with the highest first.
    // 60000 becomes 00 00 EA 60.
    for (int k = 0; k < 4; ++k) {
        bytes[16 + k] = char((uint32_t(size.width()) >> (24 - 8 * k)) & 0xFF);
        bytes[20 + k] = char((uint32_t(size.height()) >> (24 - 8 * k)) & 0xFF);
    }
    // The checksum covers the chunk's type and its 13 data bytes, 17 bytes from offset 12, and is
    // stored right behind them at 29. It has to be worked out after the size is changed, or a
    // decoder would reject the header as damaged instead of finding the picture too large.
    const uint32_t crc = PngChunkCrc32(QByteArrayView(bytes).sliced(12, 17));
    for (int k = 0; k < 4; ++k) bytes[29 + k] = char((crc >> (24 - 8 * k)) & 0xFF);
    return bytes;
}

} // namespace

TEST_F(PictureFilesTest, PicturesTooLargeForTheMemoryGiveTheirOwnMessage) {
    ASSERT_TRUE(WriteAll(Path("huge.png"), PngClaiming(QSize(60000, 60000))));
    ASSERT_TRUE(Quarters().save(Path("small.png")));
    QStringList tooLarge{"huge.png", "small.png"};
    if (WriteHeif(Quarters(), heif_compression_HEVC, Path("small.heic"))) tooLarge << "small.heic";
    if (WriteHeif(Quarters(), heif_compression_AV1, Path("small.avif"))) tooLarge << "small.avif";
    {
        // 64 × 48 pixels need more than 100,000 bytes at the run's bytes per pixel.
        const AvailableMemoryForTest scarce(100000);
        // 64 x 48 is 3072 pixels, and 100,000 bytes leave about 32.6 for each. The limit has to
        // hold for the Qt formats and for libheif alike, so the HEIF files join the list wherever
        // they can be made.
        for (const QString& name : tooLarge) {
            const DecodedPicture decoded = DecodeImageFileChecked(Path(name));
            EXPECT_FALSE(decoded.image) << name.toStdString();
            EXPECT_EQ(decoded.failure, PictureDecodeFailure::TooLarge) << name.toStdString();
            EXPECT_EQ(OpenFailureMessage(Path(name), decoded.failure),
                      "Image too large for available memory: " + Path(name));
        }
    }
    {
        const AvailableMemoryForTest plenty(qint64(64) << 30);
        // 60000 x 60000 is 3.6 billion pixels; even 64 GiB leave only about 19 bytes for each.
        EXPECT_EQ(DecodeImageFileChecked(Path("huge.png")).failure, PictureDecodeFailure::TooLarge);
        // Leaves out huge.png, the first name. The others open now, which shows that the memory
        // figure refused them before and not their content.
        for (const QString& name : tooLarge.mid(1)) {
            const DecodedPicture decoded = DecodeImageFileChecked(Path(name));
            EXPECT_TRUE(decoded.image) << name.toStdString();
            EXPECT_EQ(decoded.failure, PictureDecodeFailure::None) << name.toStdString();
        }
    }
}

TEST(PictureFileMessages, MessagesGoThroughTranslate) {
    // Without a translation table the English source text itself is shown.
    EXPECT_EQ(OpenFailureMessage("/p/a.jpg", PictureDecodeFailure::TooLarge),
              "Image too large for available memory: /p/a.jpg");
    EXPECT_EQ(OpenFailureMessage("/p/a.jpg", PictureDecodeFailure::Undecodable), "Failed to load image: /p/a.jpg");
    // The keys have to match the source texts to the letter, with the space at the end; the path
    // is put behind the translated text and is not part of the key.
    BuildTranslations({"Failed to load image: ", "Image too large for available memory: "},
                      {"Échec du chargement : ", "Image trop grande : "});
    SetCurrentLanguage("fr");
    EXPECT_EQ(OpenFailureMessage("/p/a.avif", PictureDecodeFailure::Undecodable), "Échec du chargement : /p/a.avif");
    EXPECT_EQ(OpenFailureMessage("/p/a.avif", PictureDecodeFailure::TooLarge), "Image trop grande : /p/a.avif");
    // The language and the table are shared by the whole test program, so both are put back, or
    // the English messages expected by other tests would fail.
    SetCurrentLanguage("en");
    ClearTranslations();
}

// ---- encoding ----

TEST(PictureFileEncoding, QualityByExtension) {
    const struct {
        const char* extension;
        int setting, quality;
    } cases[] = {
        {".jpg", 90, 90}, {".JPG", 55, 55}, {".jpeg", 90, 90}, {".webp", 70, 70},
        {".png", 90, 80}, {".svg", 90, 80}, {"", 90, 80},
    };
    // JPEG and WebP take the setting as it is, whatever the case of the extension; the other
    // extensions give 80 and ignore it.
    for (const auto& c : cases) EXPECT_EQ(EncoderQuality(c.extension, c.setting), c.quality) << c.extension;
}

TEST_F(PictureFilesTest, JpegSavedAt300DpiReadsBack300Dpi) {
    const QString path = Path("out.jpg");
    EncodeImageToFile(MakeImage(Quarters()), path, 90, 300);
    const QByteArray bytes = ReadAll(path);
    ASSERT_EQ(bytes.first(2), Hex("FF D8"));
    const std::vector<Segment> head = JpegHeadSegments(bytes);
    ASSERT_GE(head.size(), 3u);
    // The encoder's JFIF segment with its density in dots per inch, then the record.
    EXPECT_EQ(head[0].marker, 0xE0);
    EXPECT_EQ(head[0].bytes.mid(4, 5), QByteArray("JFIF\0", 5));
    // The segment's bytes start at its marker: 2 for the marker, 2 for the length, 5 for the name
    // and 2 for the version put the density unit at 11. Then come both densities, 01 2C each: 256
    // + 44 = 300.
    EXPECT_EQ(head[0].bytes.mid(11, 5).toHex(' '), Hex("01 01 2C 01 2C").toHex(' '));
    EXPECT_EQ(head[1].bytes.toHex(' '), kExif300.toHex(' '));
    EXPECT_EQ(CountOf(bytes, QByteArray("Exif\0\0", 6)), 1);
    // Qt counts dots per metre: 300 / 0.0254 = 11811.02, rounded to 11811.
    EXPECT_EQ(QImage(path).dotsPerMeterX(), 11811);
    ExpectQuarters(QImage(path), 24, "saved JPEG");

    // A second save over it holds one record, the new one.
    EncodeImageToFile(MakeImage(Quarters()), path, 90, 72);
    const QByteArray again = ReadAll(path);
    EXPECT_EQ(CountOf(again, QByteArray("Exif\0\0", 6)), 1);
    EXPECT_EQ(CountOf(again, kExif72), 1);
    EXPECT_EQ(JpegHeadSegments(again)[0].bytes.mid(11, 5).toHex(' '), Hex("01 00 48 00 48").toHex(' '));
    // The picture is the only entry, so neither of the two saves left a working file behind.
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{"out.jpg"});
}

TEST_F(PictureFilesTest, PngSavedAt300DpiHasOnePhysRightAfterIhdr) {
    const QString path = Path("out.png");
    EncodeImageToFile(MakeImage(Quarters()), path, 90, 300);
    const QByteArray bytes = ReadAll(path);
    const std::vector<Chunk> chunks = PngChunks(bytes);
    ASSERT_GE(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    EXPECT_EQ(chunks[1].type, "pHYs");
    // The 8 signature bytes and the 25 of the IHDR chunk put the next chunk at 33. It is 21 long:
    // 4 for the length, 4 for the type, 9 of data and 4 for the checksum.
    EXPECT_EQ(bytes.mid(33, 21).toHex(' '), kPhys300.toHex(' '));
    int phys = 0;
    for (const Chunk& c : chunks) phys += c.type == "pHYs";
    EXPECT_EQ(phys, 1);
    EXPECT_EQ(chunks.back().type, "IEND");
    // IEND has no data, so it takes 12 bytes, and the file has to end right there.
    EXPECT_EQ(chunks.back().offset + 12, bytes.size()) << "the whole file is chunks";
    QImage back(path);
    EXPECT_EQ(back.dotsPerMeterX(), 11811);
    EXPECT_EQ(back.colorSpace(), QColorSpace(QColorSpace::SRgb));
    // The file says sRGB while Quarters() has no colour space. Removing the label converts no
    // pixel, so the comparison is between like and like.
    back.setColorSpace(QColorSpace());
    EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32), Quarters());
}

TEST_F(PictureFilesTest, JpegFlattensTransparencyOntoWhiteAndKeepsTheDpi) {
    QImage picture = Quarters();
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 32; ++x) picture.setPixel(x, y, qRgba(0, 0, 0, 0));  // left half transparent
    const QString path = Path("flat.jpg");
    EncodeImageToFile(MakeImage(picture), path, 90, 300);
    const QImage back(path);
    ASSERT_EQ(back.size(), QSize(64, 48));
    // Both points lie in the transparent half. Its pixels are stored as black with alpha 0, so
    // dropping the alpha without blending onto white would turn them black.
    for (QPoint p : {QPoint(16, 12), QPoint(16, 36)}) {
        const QRgb c = back.pixel(p);
        EXPECT_GE(qRed(c), 240);
        EXPECT_GE(qGreen(c), 240);
        EXPECT_GE(qBlue(c), 240);
    }
    // The opaque green quarter has to stay green: flattening may change only what is transparent.
    EXPECT_GE(qGreen(back.pixel(48, 12)), 230);
    EXPECT_LE(qRed(back.pixel(48, 12)), 25);
    EXPECT_EQ(JpegHeadSegments(ReadAll(path))[0].bytes.mid(11, 5).toHex(' '), Hex("01 01 2C 01 2C").toHex(' '));
}

TEST_F(PictureFilesTest, WebPIsLossyAndKeepsTransparency) {
    QImage picture = Quarters();
    picture.setPixel(0, 0, qRgba(0, 0, 0, 0));
    // Quality 100 must not switch to lossless coding, which would show as a VP8L chunk in place of
    // "VP8 ".
    for (int quality : {90, 100}) {
        const QString path = Path(QString("q%1.webp").arg(quality));
        EncodeImageToFile(MakeImage(picture), path, quality, 300);
        const QByteArray bytes = ReadAll(path);
        ASSERT_EQ(bytes.first(4), "RIFF");
        EXPECT_TRUE(bytes.contains("VP8 ")) << quality;
        EXPECT_FALSE(bytes.contains("VP8L")) << quality;
        const QImage back(path);
        ExpectQuarters(back.convertToFormat(QImage::Format_ARGB32), 24, "WebP");
        EXPECT_EQ(qAlpha(back.pixel(0, 0)), 0);
    }
}

TEST_F(PictureFilesTest, JpegQualityReachesTheEncoder) {
    QImage noisy(64, 64, QImage::Format_ARGB32);
    // A fixed seed gives the same noise on each run with the same C library. Noise compresses
    // badly, so the quality setting shows clearly in the file size.
    std::srand(7);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) noisy.setPixel(x, y, qRgb(std::rand() & 255, std::rand() & 255, std::rand() & 255));
    EncodeImageToFile(MakeImage(noisy), Path("low.jpg"), 10, 300);
    EncodeImageToFile(MakeImage(noisy), Path("high.jpg"), 95, 300);
    EXPECT_LT(ReadAll(Path("low.jpg")).size() * 2, ReadAll(Path("high.jpg")).size());
}

TEST_F(PictureFilesTest, OtherExtensionsAreRefusedAndWriteNothing) {
    // Only the last extension counts, so a.jpg.txt is refused as well. The message is a fixed
    // text, unlike that of a failed save, which is the path.
    for (const char* name : {"a.bmp", "a.gif", "a.svg", "a.tif", "noextension", "a.jpg.txt"}) {
        try {
            EncodeImageToFile(MakeImage(Quarters()), Path(name), 90, 300);
            ADD_FAILURE() << "no exception for " << name;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Invalid extension") << name;
        }
    }
    EXPECT_THROW(EncodeImageToBytes(Quarters(), ".bmp", 90, 300), Exception);
    EXPECT_TRUE(FolderEntries(dir.path()).isEmpty());
}

TEST_F(PictureFilesTest, NoPictureIsAnErrorNamingTheFile) {
    try {
        EncodeImageToFile(nullptr, Path("a.png"), 90, 300);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), Path("a.png"));
    }
    // The two functions report a missing picture differently: saving to a file throws with the
    // path as its message, encoding to bytes returns an empty array. Callers of the second have to
    // check for that.
    EXPECT_TRUE(EncodeImageToBytes(QImage(), ".png", 90, 300).isEmpty());
    EXPECT_TRUE(FolderEntries(dir.path()).isEmpty());
}

TEST_F(PictureFilesTest, AFailedSaveLeavesTheExistingFileByteIdentical) {
    const QByteArray original = "the user's earlier picture";
    for (const char* name : {"keep.jpg", "keep.png", "keep.webp"}) {
        ASSERT_TRUE(WriteAll(Path(name), original));
        try {
            // By the time HalfThenFail gives up, half of the new bytes are out. Had they gone
            // straight into the existing file, the user's earlier picture would be lost.
            EncodeImageToFile(MakeImage(Quarters()), Path(name), 90, 300, HalfThenFail);
            ADD_FAILURE() << "no exception for " << name;
        } catch (const Exception& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), Path(name));
        }
        EXPECT_EQ(ReadAll(Path(name)), original) << name;
    }
    // Only the three earlier files are left, so a failed save also removes whatever it had begun
    // to write.
    EXPECT_EQ(FolderEntries(dir.path()), (QStringList{"keep.jpg", "keep.png", "keep.webp"}));
}

TEST_F(PictureFilesTest, ASaveBelowARegularFileFailsAndLeavesItAlone) {
    const QByteArray original = "a regular file where a folder should be";
    ASSERT_TRUE(WriteAll(Path("file"), original));
    // The parent of each path is a regular file, so nothing can be created below it. The save has
    // to fail with the path as its message, as other failed writes do, and must not replace the
    // parent by a folder.
    for (const char* name : {"file/a.jpg", "file/a.png", "file/a.webp"}) {
        try {
            EncodeImageToFile(MakeImage(Quarters()), Path(name), 90, 300);
            ADD_FAILURE() << "no exception for " << name;
        } catch (const Exception& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), Path(name));
        }
    }
    EXPECT_EQ(ReadAll(Path("file")), original);
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{"file"});
}
