/*
 * Checks that a resolution in dots per inch ends up as a single record in the head of JPEG and PNG
 * data, first on byte arrays in memory, then on files in a temporary folder. Inputs are joined
 * from small byte pieces, so an expected output is the same join with the record at its place. The
 * two formats refuse input differently: the JPEG function returns an empty optional, the PNG
 * function throws Exception, and the file functions turn this into a file left alone or a raised
 * exception. The last two tests cut real encoder output at successive lengths to cover truncated
 * data.
 */
#include "workspace/resolution_records.h"

#include "file_bytes.h"
#include "gfx/exceptions.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

using namespace tq;
using namespace filebytes;

namespace {

const QByteArray kSoi = Hex("FF D8");
const QByteArray kApp0 = Hex("FF E0 00 10 4A 46 49 46 00 01 01 00 00 01 00 01 00 00");  // JFIF, no density
// The length field counts its own two bytes: 00 0A is 10, two for the length and eight for the
// payload. The segment shares the APP1 marker with the Exif record, so only its header keeps it
// from being dropped as an older one.
const QByteArray kXmp = Hex("FF E1 00 0A 68 74 74 70 3A 2F 2F 6E");                      // a non-Exif APP1
const QByteArray kDqt = Hex("FF DB 00 04 AA BB");
// Behind the scan marker FF DA stands an APP1 with an Exif header. A rewrite that went on looking
// for older records past the head would remove it and fail the comparisons.
const QByteArray kRest = Hex("FF DA 00 02 12 34 FF E1 00 08 45 78 69 66 00 00 FF D9");  // copied as it is

const QByteArray kSignature = Hex("89 50 4E 47 0D 0A 1A 0A");
// 25 bytes in all: 4 of length, 4 of type, 13 of data and 4 of checksum. With the 8 signature
// bytes before it the chunk ends at offset 33, where the new pHYs has to begin.
const QByteArray kIhdr = Hex("00 00 00 0D 49 48 44 52 00 00 00 01 00 00 00 01 08 06 00 00 00 1F 15 C4 89");
// Expected back byte for byte, its last four bytes included: the rewrite copies foreign chunks and
// does not compute their checksums again.
const QByteArray kIdat = Hex("00 00 00 02 49 44 41 54 AA BB 11 22 33 44");
const QByteArray kIend = Hex("00 00 00 00 49 45 4E 44 AE 42 60 82");

} // namespace

// An inch is 0.0254 m, so 300 dpi is 300 / 0.0254 = 11811.02, stored as 11811. The last row shows
// the limits: 5, 0 and -300 give the value of 10 dpi, and 100000 gives that of 4800.
TEST(ResolutionRecords, PixelsPerMetreRoundsToNearest) {
    const struct {
        int dpi;
        uint32_t ppm;
    } cases[] = {
        {72, 2835},     {96, 3780},  {300, 11811}, {10, 394},  // 393.700787
        {4800, 188976},                                         // 188976.378
        {150, 5906},                                            // 5905.51
        {5, 394},       {0, 394},    {-300, 394},  {100000, 188976},  // outside the setting's range: clamped
    };
    for (const auto& c : cases) EXPECT_EQ(DpiToPixelsPerMetre(c.dpi), c.ppm) << c.dpi;
}

// A PNG checksum covers type and data but not the length. IEND has no data, so the checksum of its
// four type letters must equal the last four bytes of kIend. For empty input the inversions at the
// start and the end cancel out, which gives 0.
TEST(ResolutionRecords, ChunkCrcIsThePngCrc) {
    EXPECT_EQ(PngChunkCrc32(QByteArrayView("123456789")), 0xCBF43926u);  // the CRC-32 check value
    EXPECT_EQ(PngChunkCrc32(QByteArrayView("IEND")), 0xAE426082u);
    EXPECT_EQ(PngChunkCrc32(QByteArrayView()), 0u);
}

TEST(ResolutionRecords, RecordsHoldTheDpi) {
    EXPECT_EQ(JpegDpiSegment(300), kExif300);
    EXPECT_EQ(JpegDpiSegment(72), kExif72);
    // The size of the whole segment, marker and length field included; the growth checks further
    // down count on it.
    EXPECT_EQ(JpegDpiSegment(300).size(), 76);
    EXPECT_EQ(PngDpiChunk(300), kPhys300);
    EXPECT_EQ(PngDpiChunk(72), kPhys72);
}

// With an APP0 the record goes directly behind it, even when another APP1 follows; without one it
// goes behind the foreign APP1 segments and before the first other marker. An older Exif record in
// the head is dropped on either side of APP0. Where no place for the new record is reached, the
// input comes back unchanged, older record included.
TEST(ResolutionRecords, JpegRecordStandsAfterApp0OrBeforeTheFirstOtherMarker) {
    const struct {
        const char* name;
        QByteArray in;
        QByteArray out;
    } cases[] = {
        {"after APP0", kSoi + kApp0 + kDqt + kRest, kSoi + kApp0 + kExif300 + kDqt + kRest},
        {"no APP0: before DQT", kSoi + kDqt + kRest, kSoi + kExif300 + kDqt + kRest},
        {"XMP kept, record after it", kSoi + kXmp + kDqt + kRest, kSoi + kXmp + kExif300 + kDqt + kRest},
        {"XMP after APP0 kept", kSoi + kApp0 + kXmp + kDqt, kSoi + kApp0 + kExif300 + kXmp + kDqt},
        {"older record replaced", kSoi + kApp0 + kExif72 + kDqt + kRest, kSoi + kApp0 + kExif300 + kDqt + kRest},
        {"older record before APP0 replaced", kSoi + kExif72 + kApp0 + kDqt, kSoi + kApp0 + kExif300 + kDqt},
        {"older record without APP0 replaced", kSoi + kExif72 + kDqt, kSoi + kExif300 + kDqt},
        {"empty APP0", kSoi + Hex("FF E0 00 02") + kDqt, kSoi + Hex("FF E0 00 02") + kExif300 + kDqt},
        {"bytes that are no marker copied in pairs", kSoi + Hex("12 34") + kDqt, kSoi + Hex("12 34") + kExif300 + kDqt},
        {"only the start marker", kSoi, kSoi},
        {"cut inside APP0: copied, then the record", kSoi + kApp0.first(8), kSoi + kApp0.first(8) + kExif300},
        {"cut inside an older record: dropped", kSoi + kApp0 + kExif72.first(30), kSoi + kApp0 + kExif300},
        {"cut inside a length", kSoi + Hex("FF E0 00"), kSoi + Hex("FF E0 00")},
        {"a last odd byte kept", kSoi + Hex("12 34 56"), kSoi + Hex("12 34 56")},
        {"no marker after the start: unchanged", kSoi + Hex("4A E0 46 10 24 FF 00 92 52 6B"),
         kSoi + Hex("4A E0 46 10 24 FF 00 92 52 6B")},
        // Found by fuzzing: the older record was dropped and no new one written.
        {"an older record, then a cut segment: unchanged", kSoi + kExif72 + Hex("FF E1 E1 12 29 29"),
         kSoi + kExif72 + Hex("FF E1 E1 12 29 29")},
    };
    for (const auto& c : cases) {
        const std::optional<QByteArray> out = JpegWithDpiRecord(c.in, 300);
        // ASSERT rather than EXPECT, because the next line dereferences the optional.
        ASSERT_TRUE(out.has_value()) << c.name;
        // Compared as spaced hex text, so that a mismatch prints bytes one can read.
        EXPECT_EQ(out->toHex(' '), c.out.toHex(' ')) << c.name;
    }
}

// The Exif APP1 inside kRest is no older record to be replaced, so nothing is taken out to offset
// the 76 bytes put in.
TEST(ResolutionRecords, JpegRecordGrowsAnEncoderFileByExactly76Bytes) {
    const QByteArray in = kSoi + kApp0 + kDqt + kRest;
    EXPECT_EQ(JpegWithDpiRecord(in, 300)->size(), in.size() + 76);
}

TEST(ResolutionRecords, SecondJpegRecordReplacesTheFirst) {
    // One input with APP0 and one without: the second pass has to find the first record behind
    // APP0 in the one and behind a foreign APP1 in the other.
    for (const QByteArray& in : {kSoi + kApp0 + kDqt + kRest, kSoi + kXmp + kDqt + kRest}) {
        const QByteArray once = *JpegWithDpiRecord(in, 72);
        const QByteArray twice = *JpegWithDpiRecord(once, 300);
        EXPECT_EQ(twice, *JpegWithDpiRecord(in, 300));
        // The record after the first one; kRest holds one more "Exif" APP1 of its own.
        EXPECT_EQ(CountOf(twice, QByteArray("Exif\0\0", 6)), 2);
        EXPECT_EQ(CountOf(twice, kExif300), 1);
        EXPECT_EQ(CountOf(twice, kExif72), 0);
    }
}

// Refusal is an empty optional, not an unchanged copy. A segment length must at least cover its
// own two bytes, so APP0 is refused with 1 or 0, while the empty APP0 of length 2 passes above. An
// APP1 of length 7 is refused too: two length bytes and the six of the Exif header would need 8.
TEST(ResolutionRecords, JpegFilesTheRewriteRefusesAreKept) {
    const struct {
        const char* name;
        QByteArray in;
    } cases[] = {
        {"empty", QByteArray()},
        {"one byte", Hex("FF")},
        {"not a JPEG", kSignature + kIhdr},
        {"end marker first", Hex("FF D9 FF D8")},
        {"APP1 of length 7", kSoi + Hex("FF E1 00 07 45 78 69 66 00") + kDqt},
        {"APP1 of length 2", kSoi + Hex("FF E1 00 02") + kDqt},
        {"APP1 of length 0", kSoi + Hex("FF E1 00 00") + kDqt},
        {"APP1 of length 7 after APP0", kSoi + kApp0 + Hex("FF E1 00 07 00 00 00 00 00") + kDqt},
        {"APP0 of length 1", kSoi + Hex("FF E0 00 01 00") + kDqt},
        {"APP0 of length 0", kSoi + Hex("FF E0 00 00") + kDqt},
    };
    for (const auto& c : cases) EXPECT_FALSE(JpegWithDpiRecord(c.in, 300).has_value()) << c.name;
}

// The place is fixed and does not depend on where an older pHYs stood; whole pHYs chunks are
// dropped both before and after the data. A chunk whose length runs past the end stops the walk,
// and the bytes from there on are copied, even if their type reads pHYs.
TEST(ResolutionRecords, PngGetsExactlyOnePhysRightAfterIhdr) {
    const QByteArray expected = kSignature + kIhdr + kPhys300 + kIdat + kIend;
    const struct {
        const char* name;
        QByteArray in;
        QByteArray out;
    } cases[] = {
        {"no pHYs", kSignature + kIhdr + kIdat + kIend, expected},
        {"encoder's pHYs after IHDR replaced", kSignature + kIhdr + kPhys72 + kIdat + kIend, expected},
        {"pHYs after the data dropped", kSignature + kIhdr + kIdat + kPhys72 + kIend, expected},
        {"two pHYs dropped", kSignature + kIhdr + kPhys72 + kIdat + kPhys72 + kIend, expected},
        {"only IHDR", kSignature + kIhdr, kSignature + kIhdr + kPhys300},
        {"trailing bytes kept", kSignature + kIhdr + kIend + Hex("01 02 03"),
         kSignature + kIhdr + kPhys300 + kIend + Hex("01 02 03")},
        {"damaged length: the rest kept as it is", kSignature + kIhdr + kIdat + Hex("7F FF FF FF 70 48 59 73 00"),
         kSignature + kIhdr + kPhys300 + kIdat + Hex("7F FF FF FF 70 48 59 73 00")},
        {"signature not checked", Hex("00 11 22 33 44 55 66 77") + kIhdr, Hex("00 11 22 33 44 55 66 77") + kIhdr + kPhys300},
    };
    for (const auto& c : cases) EXPECT_EQ(PngWithDpiRecord(c.in, 300).toHex(' '), c.out.toHex(' ')) << c.name;
    // 33 is the 8 signature bytes plus the 25 of IHDR; 21 is a pHYs chunk with 9 data bytes and 12
    // for length, type and checksum.
    EXPECT_EQ(PngWithDpiRecord(kSignature + kIhdr + kIdat + kIend, 300).mid(33, 21), kPhys300);
}

TEST(ResolutionRecords, PngShorterThanItsFirstChunkIsAReadError) {
    const QByteArray cases[] = {
        QByteArray(), kSignature, kSignature + kIhdr.first(11), kSignature + kIhdr.first(kIhdr.size() - 1),
        kSignature + Hex("FF FF FF FF 49 48 44 52 00 00 00 00"),  // a first length far beyond the end
    };
    for (const QByteArray& in : cases) {
        // Written out instead of EXPECT_THROW, since the message is checked as well as the type.
        try {
            PngWithDpiRecord(in, 300);
            ADD_FAILURE() << "no exception for " << in.toHex(' ').toStdString();
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Stream read error");
        }
    }
}

namespace {

// Each test gets a folder of its own, removed with the fixture, so a listing of it shows exactly
// what the test and the rewrite have left behind.
class ResolutionRecordFiles : public testing::Test {
protected:
    QTemporaryDir dir;
    QString Path(const QString& name) const { return dir.path() + "/" + name; }
};

// A writer to hand to the file functions. Half of the bytes really go to the device before it
// reports failure, so writing straight over the original would leave a damaged file.
bool HalfThenFail(QIODevice& device, const QByteArray& bytes) {
    device.write(bytes.constData(), bytes.size() / 2);
    return false;
}

} // namespace

TEST_F(ResolutionRecordFiles, FilesAreRewrittenInPlace) {
    ASSERT_TRUE(WriteAll(Path("a.jpg"), kSoi + kApp0 + kDqt));
    SetJPEGDPI(Path("a.jpg"), 72);
    // The second call meets the record of the first one and must replace it, not add another.
    SetJPEGDPI(Path("a.jpg"), 300);
    EXPECT_EQ(ReadAll(Path("a.jpg")), kSoi + kApp0 + kExif300 + kDqt);
    ASSERT_TRUE(WriteAll(Path("a.png"), kSignature + kIhdr + kPhys72 + kIdat + kIend));
    InsertPngDPI(Path("a.png"), 300);
    EXPECT_EQ(ReadAll(Path("a.png")), kSignature + kIhdr + kPhys300 + kIdat + kIend);
    // A helper file left over from a rewrite would show up as a third name.
    EXPECT_EQ(FolderEntries(dir.path()), (QStringList{"a.jpg", "a.png"}));
}

// For JPEG a refused or missing file is no error: the call returns without throwing, changes no
// byte and creates nothing under the missing names.
TEST_F(ResolutionRecordFiles, JpegFilesThatAreNoJpegOrMissingAreLeftAlone) {
    const QByteArray notJpeg = kSignature + kIhdr;
    ASSERT_TRUE(WriteAll(Path("fake.jpg"), notJpeg));
    SetJPEGDPI(Path("fake.jpg"), 300);
    EXPECT_EQ(ReadAll(Path("fake.jpg")), notJpeg);
    const QByteArray refused = kSoi + Hex("FF E1 00 07 45 78 69 66 00") + kDqt;
    ASSERT_TRUE(WriteAll(Path("short-app1.jpg"), refused));
    SetJPEGDPI(Path("short-app1.jpg"), 300);
    EXPECT_EQ(ReadAll(Path("short-app1.jpg")), refused);
    SetJPEGDPI(Path("missing.jpg"), 300);
    SetJPEGDPI(Path("fake.jpg/below-a-file.jpg"), 300);
    EXPECT_EQ(FolderEntries(dir.path()), (QStringList{"fake.jpg", "short-app1.jpg"}));
}

// A failing writer raises for both formats, and the folder listing makes sure that the
// half-written data is not left under another name either.
TEST_F(ResolutionRecordFiles, AFailedRewriteLeavesTheFileByteIdentical) {
    const QByteArray jpeg = kSoi + kApp0 + kDqt + kRest;
    const QByteArray png = kSignature + kIhdr + kIdat + kIend;
    ASSERT_TRUE(WriteAll(Path("a.jpg"), jpeg));
    ASSERT_TRUE(WriteAll(Path("a.png"), png));
    EXPECT_THROW(SetJPEGDPI(Path("a.jpg"), 300, HalfThenFail), Exception);
    EXPECT_THROW(InsertPngDPI(Path("a.png"), 300, HalfThenFail), Exception);
    EXPECT_EQ(ReadAll(Path("a.jpg")), jpeg);
    EXPECT_EQ(ReadAll(Path("a.png")), png);
    EXPECT_EQ(FolderEntries(dir.path()), (QStringList{"a.jpg", "a.png"}));
}

// Unlike the JPEG function, the PNG one throws for a missing file and for one cut inside IHDR.
TEST_F(ResolutionRecordFiles, PngFilesThatCannotBeRewrittenRaiseAndStay) {
    const QByteArray cut = kSignature + kIhdr.first(10);
    ASSERT_TRUE(WriteAll(Path("cut.png"), cut));
    EXPECT_THROW(InsertPngDPI(Path("cut.png"), 300), Exception);
    EXPECT_EQ(ReadAll(Path("cut.png")), cut);
    EXPECT_THROW(InsertPngDPI(Path("missing.png"), 300), Exception);
    EXPECT_THROW(InsertPngDPI(Path("cut.png/below-a-file.png"), 300), Exception);
    EXPECT_EQ(ReadAll(Path("cut.png")), cut);
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{"cut.png"});
}

TEST(ResolutionRecords, EveryCutOfAnEncoderJpegKeepsOneRecordAfterApp0) {
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(&buffer, "jpg"));
    }
    const std::vector<Segment> head = JpegHeadSegments(jpeg);
    ASSERT_EQ(head.at(0).marker, 0xE0);
    // The start marker takes 2 bytes, and the segment's bytes include its own marker and length.
    const qsizetype app0End = 2 + head[0].bytes.size();
    // Begins at 2, as a shorter cut has no whole start marker and would be refused.
    for (qsizetype cut = 2; cut <= jpeg.size(); ++cut) {
        const QByteArray in = jpeg.first(cut);
        const std::optional<QByteArray> out = JpegWithDpiRecord(in, 300);
        ASSERT_TRUE(out.has_value()) << cut;
        if (cut < app0End) {
            // Cut inside APP0: copied as far as it goes; the record follows only when
            // the length field was complete.
            EXPECT_EQ(out->first(cut), in) << cut;
            EXPECT_LE(out->size(), cut + 76) << cut;
        } else {
            EXPECT_EQ(*out, in.first(app0End) + kExif300 + in.sliced(app0End)) << cut;
        }
    }
}

TEST(ResolutionRecords, EveryCutOfAnEncoderPngHasOnePhysOrIsAReadError) {
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage picture(16, 16, QImage::Format_ARGB32);
        picture.fill(Qt::darkCyan);
        // 2835 per metre is 72 dpi, so the encoder's own pHYs differs from kPhys300 and cannot
        // pass for the new record.
        picture.setDotsPerMeterX(2835);
        picture.setDotsPerMeterY(2835);
        ASSERT_TRUE(picture.save(&buffer, "png"));
    }
    ASSERT_EQ(PngChunks(png).at(1).type, "pHYs") << "the encoder writes its own pHYs";
    constexpr qsizetype kIhdrEnd = 8 + 25;
    for (qsizetype cut = 0; cut <= png.size(); ++cut) {
        const QByteArray in = png.first(cut);
        if (cut < kIhdrEnd) {
            EXPECT_THROW(PngWithDpiRecord(in, 300), Exception) << cut;
            continue;
        }
        // A cut at 40 leaves 7 bytes of the encoder's pHYs behind IHDR: 33 + 21 + 7 = 61, the cut
        // plus 21. From 54 on that chunk is whole and dropped, so the 21 bytes removed balance the
        // 21 inserted.
        const QByteArray out = PngWithDpiRecord(in, 300);
        EXPECT_EQ(out.first(kIhdrEnd), in.first(kIhdrEnd)) << cut;
        EXPECT_EQ(out.mid(kIhdrEnd, 21), kPhys300) << cut;
        int phys = 0;  // among the whole chunks; a cut-off chunk at the end is copied as it is
        for (const Chunk& c : PngChunks(out)) phys += c.type == "pHYs";
        EXPECT_EQ(phys, 1) << cut;
        // The encoder's whole pHYs is replaced; a cut-off one stays as tail bytes.
        EXPECT_EQ(out.size(), cut >= kIhdrEnd + 21 ? cut : cut + 21) << cut;
    }
}
