#include "engine/picture_decoding.h"
#include "engine/jpeg_fixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <ostream>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tq {

void PrintTo(PictureDecodeFailure f, std::ostream* os) {
    *os << (f == PictureDecodeFailure::None ? "None" : f == PictureDecodeFailure::TooLarge ? "TooLarge" : "Undecodable");
}

namespace {

using tq::testing::ClaimSize;
using tq::testing::PhotoAsJpeg;

// Offset of the first byte of entropy-coded data (just after the start-of-scan segment).
qsizetype ScanDataStart(const QByteArray& jpeg) {
    const qsizetype sos = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    EXPECT_GT(sos, 0);
    const int length = (uchar(jpeg[sos + 2]) << 8) | uchar(jpeg[sos + 3]);
    return sos + 2 + length;
}

class PictureDecodingTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    void TearDown() override { SetAvailableMemoryForTesting(-1); }

    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    QTemporaryDir dir_;
};

TEST_F(PictureDecodingTest, WholeJpegDecodes) {
    PictureDecodeFailure failure = PictureDecodeFailure::Undecodable;
    const QImage img = DecodePictureFile(Write("whole.jpg", PhotoAsJpeg()), &failure);
    EXPECT_EQ(failure, PictureDecodeFailure::None);
    EXPECT_EQ(img.size(), QSize(451, 300));
}

struct DamageCase {
    const char* name;
    std::function<QByteArray(const QByteArray&)> damage;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class PictureDamageTest : public PictureDecodingTest, public ::testing::WithParamInterface<DamageCase> {};

// Each of these decodes "successfully" in Qt's JPEG reader, with grey or garbled
// areas, and only a warning from libjpeg says that the data was damaged.
INSTANTIATE_TEST_SUITE_P(
    Damage, PictureDamageTest,
    ::testing::Values(
        DamageCase{"CutAtTenPercent",
                   [](const QByteArray& j) {
                       EXPECT_GT(j.size() / 10, ScanDataStart(j)) << "the cut falls inside the picture data";
                       return j.left(j.size() / 10);
                   }},
        DamageCase{"CutInTheMiddleOfTheScan",
                   [](const QByteArray& j) { return j.left((ScanDataStart(j) + j.size()) / 2); }},
        DamageCase{"StrayMarkerInTheScan",
                   [](const QByteArray& j) {
                       QByteArray d = j;
                       const qsizetype mid = (ScanDataStart(j) + j.size()) / 2;
                       d[mid] = char(0xFF);
                       d[mid + 1] = char(0xD5);  // a restart marker where none belongs
                       return d;
                   }},
        DamageCase{"ZeroedBlockInTheScan",
                   [](const QByteArray& j) {
                       QByteArray d = j;
                       const qsizetype mid = (ScanDataStart(j) + j.size()) / 2;
                       for (qsizetype k = mid; k < mid + 2000 && k < d.size() - 2; ++k) d[k] = 0;
                       return d;
                   }}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

TEST_P(PictureDamageTest, IsUndecodable) {
    const QString path = Write("damaged.jpg", GetParam().damage(PhotoAsJpeg()));
    PictureDecodeFailure failure = PictureDecodeFailure::None;
    EXPECT_TRUE(DecodePictureFile(path, &failure).isNull());
    EXPECT_EQ(failure, PictureDecodeFailure::Undecodable);
    EXPECT_TRUE(DecodePictureFile(path).isNull()) << "the entry without a reason";
}

TEST_F(PictureDecodingTest, NotAPictureIsUndecodable) {
    PictureDecodeFailure failure = PictureDecodeFailure::None;
    EXPECT_TRUE(DecodePictureFile(Write("junk.png", "not a picture at all"), &failure).isNull());
    EXPECT_EQ(failure, PictureDecodeFailure::Undecodable);
    failure = PictureDecodeFailure::None;
    EXPECT_TRUE(DecodePictureFile(dir_.filePath("missing.jpg"), &failure).isNull());
    EXPECT_EQ(failure, PictureDecodeFailure::Undecodable);
}

// The raster formats the program opens decode; Qt's other readers are never asked,
// whatever the file's name (an icon file could make its reader read gigabytes on
// behalf of a tiny file).
TEST_F(PictureDecodingTest, OnlyTheOpenedRasterFormatsDecode) {
    QImage picture(24, 16, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    const struct {
        const char* format;
        bool opened;
    } cases[] = {
        {"jpeg", true}, {"png", true},  {"bmp", true},   {"tiff", true}, {"webp", true},
        {"ico", false}, {"icns", false}, {"xpm", false}, {"ppm", false}, {"wbmp", false},
    };
    for (const auto& c : cases) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, c.format)) << c.format;
        // Named as a JPEG: the content decides, not the name.
        PictureDecodeFailure failure = PictureDecodeFailure::None;
        const QImage got = DecodePictureFile(Write(QStringLiteral("picture.jpg"), bytes), &failure);
        EXPECT_EQ(!got.isNull(), c.opened) << c.format;
        EXPECT_EQ(failure, c.opened ? PictureDecodeFailure::None : PictureDecodeFailure::Undecodable) << c.format;
        if (c.opened) {
            EXPECT_EQ(got.size(), QSize(24, 16)) << c.format;
        }
    }
}

// Logging rules that switch the JPEG reader's warnings off do not hide the damage.
TEST_F(PictureDecodingTest, DamageIsFoundWhenTheReadersWarningsAreSwitchedOff) {
    const QByteArray jpeg = PhotoAsJpeg();
    const QString cut = Write("cut.jpg", jpeg.left(jpeg.size() / 2));
    for (const char* rules : {"qt.gui.imageio.jpeg.warning=false", "*.warning=false", "qt.gui.imageio.*=false"}) {
        QLoggingCategory::setFilterRules(QString::fromLatin1(rules));
        PictureDecodeFailure failure = PictureDecodeFailure::None;
        EXPECT_TRUE(DecodePictureFile(cut, &failure).isNull()) << rules;
        EXPECT_EQ(failure, PictureDecodeFailure::Undecodable) << rules;
    }
    QLoggingCategory::setFilterRules(QString());
}

// The decoder's warnings still reach the handler that was installed before (the
// program routes them to its debug log), also when that handler came after the
// decoder's own.
TEST_F(PictureDecodingTest, DecoderNotesStillReachTheInstalledHandler) {
    // The decoder keeps passing notes on to this handler after the test (it stays the
    // one installed before the decoder's), from any thread that decodes: it must be
    // safe to call from several threads at once, as the program's own log handler is.
    static std::mutex seenMutex;
    static QStringList seen;
    const auto taken = [] {
        const std::lock_guard<std::mutex> lock(seenMutex);
        return std::exchange(seen, QStringList());
    };
    taken();
    const QtMessageHandler before = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        const std::lock_guard<std::mutex> lock(seenMutex);
        seen << text;
    });
    const QByteArray jpeg = PhotoAsJpeg();
    taken();
    const QString cut = Write("cut.jpg", jpeg.left(jpeg.size() / 2));
    EXPECT_TRUE(DecodePictureFile(cut).isNull());
    qInstallMessageHandler(before);
    QStringList got = taken();
    ASSERT_FALSE(got.isEmpty());
    EXPECT_TRUE(got[0].startsWith("Corrupt JPEG data") || got[0].startsWith("Premature end of JPEG file"))
        << got.join(" | ").toStdString();
    EXPECT_EQ(got.removeDuplicates(), 0) << "each note passed on once";
}

// Several threads decode at once, whole and damaged files mixed: a warning on one
// thread must not fail another thread's decode, nor be lost for its own.
TEST_F(PictureDecodingTest, DecodesOnSeveralThreadsAtOnceKeepTheirOwnVerdicts) {
    const QByteArray jpeg = PhotoAsJpeg();
    const QString whole = Write("whole.jpg", jpeg);
    const QString cut = Write("cut.jpg", jpeg.left(jpeg.size() / 10));
    constexpr int kThreads = 6;
    constexpr int kRounds = 12;
    std::mutex mutex;
    std::vector<std::string> wrong;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r) {
                const bool damaged = (t + r) % 2 == 1;
                PictureDecodeFailure failure = PictureDecodeFailure::TooLarge;
                const QImage img = DecodePictureFile(damaged ? cut : whole, &failure);
                const bool right = damaged ? img.isNull() && failure == PictureDecodeFailure::Undecodable
                                           : img.size() == QSize(451, 300) && failure == PictureDecodeFailure::None;
                if (!right) {
                    std::lock_guard<std::mutex> lock(mutex);
                    wrong.push_back("thread " + std::to_string(t) + " round " + std::to_string(r));
                }
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong verdicts, first: " << wrong.front();
}

TEST(PictureMemoryBudget, RunNeedsSixtyFourBytesPerPixelAndTheReaderLimitHolds) {
    struct Case {
        QSize size;
        qint64 available;
        bool fits;
    } cases[] = {
        {{1000, 1000}, 64'000'000, true},   // exactly the budget
        {{1000, 1000}, 63'999'999, false},  // one byte short
        {{20000, 20000}, 25'599'999'999, false},  // 400 Mpx need 25.6 GB
        {{20000, 20000}, 25'600'000'000, true},
        {{30000, 30000}, 1LL << 50, false},  // 3.6 GB decoded: over the reader's 2 GB however much memory
        {{23170, 23170}, 1LL << 50, true},   // 2.147e9 bytes decoded: just under 2048 MB
        {{23171, 23171}, 1LL << 50, false},  // just over
        {{451, 300}, -1, true},              // memory unknown: only the reader's limit counts
        {{30000, 30000}, -1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PictureFitsInMemory(c.size, c.available), c.fits)
            << c.size.width() << "x" << c.size.height() << " with " << c.available;
}

TEST_F(PictureDecodingTest, ClaimedSizeIsCheckedBeforeDecoding) {
    // 56 KB or so of data claiming 20000 x 20000: refused from the header alone.
    const QString bomb = Write("bomb.jpg", ClaimSize(PhotoAsJpeg(), 20000, 20000));
    SetAvailableMemoryForTesting(8LL << 30);
    PictureDecodeFailure failure = PictureDecodeFailure::None;
    EXPECT_TRUE(DecodePictureFile(bomb, &failure).isNull());
    EXPECT_EQ(failure, PictureDecodeFailure::TooLarge);

    // Past the reader's own limit: too large whatever the memory.
    const QString huge = Write("huge.jpg", ClaimSize(PhotoAsJpeg(), 30000, 30000));
    SetAvailableMemoryForTesting(1LL << 50);
    failure = PictureDecodeFailure::None;
    EXPECT_TRUE(DecodePictureFile(huge, &failure).isNull());
    EXPECT_EQ(failure, PictureDecodeFailure::TooLarge);
}

// Qt's BMP reader gives a cut file as a whole picture without a warning: the rows
// an uncompressed BMP must hold are counted against the file's length.
TEST_F(PictureDecodingTest, ACutBmpIsUndecodable) {
    QImage picture(37, 21, QImage::Format_RGB32);  // rows of 37 * 3 bytes, padded to 112
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x * 7, y * 12, 90));
    QByteArray bmp;
    {
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, "bmp"));
    }
    ASSERT_EQ(bmp.size(), 54 + 112 * 21);
    PictureDecodeFailure failure = PictureDecodeFailure::Undecodable;
    const QImage whole = DecodePictureFile(Write("whole.bmp", bmp), &failure);
    EXPECT_EQ(failure, PictureDecodeFailure::None);
    EXPECT_EQ(whole.pixel(36, 20), qRgb(36 * 7, 20 * 12, 90));
    for (const qsizetype cut : {qsizetype(60), bmp.size() / 2, bmp.size() - 1}) {
        failure = PictureDecodeFailure::None;
        EXPECT_TRUE(DecodePictureFile(Write("cut.bmp", bmp.first(cut)), &failure).isNull()) << cut;
        EXPECT_EQ(failure, PictureDecodeFailure::Undecodable) << cut;
    }
}

// The same for a GIF whose first frame's data is cut short; a file that lacks only
// its trailer byte is whole.
TEST_F(PictureDecodingTest, AGifCutInsideItsFirstFrameIsUndecodable) {
    // A 1 x 1 GIF: header, screen descriptor with a two-colour table, a graphic
    // control extension, the image descriptor, its data in one sub-block, the trailer.
    const QByteArray gif = QByteArray::fromHex("47 49 46 38 39 61 01 00 01 00 80 00 00 FF FF FF 00 00 00 "
                               "21 F9 04 01 00 00 00 00 "
                               "2C 00 00 00 00 01 00 01 00 00 02 02 44 01 00 3B");
    const struct {
        qsizetype length;
        bool whole;
    } cases[] = {{gif.size(), true}, {gif.size() - 1, true}, {gif.size() - 2, false},
                 {gif.size() - 4, false}, {22, false}};
    for (const auto& c : cases) {
        PictureDecodeFailure failure = PictureDecodeFailure::TooLarge;
        const QImage got = DecodePictureFile(Write("p.gif", gif.first(c.length)), &failure);
        EXPECT_EQ(!got.isNull(), c.whole) << c.length;
        EXPECT_EQ(failure, c.whole ? PictureDecodeFailure::None : PictureDecodeFailure::Undecodable) << c.length;
    }
}

// A BMP stored top-down has a negative height in its header, and Qt reports that
// size as it is (invalid): the check uses its magnitude. Found by fuzzing: 57 bytes
// claiming 53 x 327650 decoded to a 17-megapixel picture.
TEST_F(PictureDecodingTest, TopDownBmpIsCheckedByItsClaimedSize) {
    auto bmp = [](qint32 width, qint32 height) {
        QByteArray b(54, '\0');
        auto put32 = [&](int at, quint32 v) {
            for (int k = 0; k < 4; ++k) b[at + k] = char((v >> (8 * k)) & 0xFF);
        };
        b[0] = 'B';
        b[1] = 'M';
        put32(2, 54 + 16);                // file size
        put32(10, 54);                    // pixel data offset
        put32(14, 40);                    // info header size
        put32(18, quint32(width));
        put32(22, quint32(height));       // negative: rows top-down
        b[26] = 1;                        // planes
        b[28] = 24;                       // bits per pixel
        return b + QByteArray(16, char(0xCC));  // the rows of a 2 x 2 picture
    };
    SetAvailableMemoryForTesting(1LL << 30);  // room for 16 megapixels
    PictureDecodeFailure failure = PictureDecodeFailure::None;
    EXPECT_TRUE(DecodePictureFile(Write("tall.bmp", bmp(53, -327650)), &failure).isNull());
    EXPECT_EQ(failure, PictureDecodeFailure::TooLarge);
    // A small top-down picture still opens.
    failure = PictureDecodeFailure::TooLarge;
    EXPECT_EQ(DecodePictureFile(Write("small.bmp", bmp(2, -2)), &failure).size(), QSize(2, 2));
    EXPECT_EQ(failure, PictureDecodeFailure::None);
}

TEST_F(PictureDecodingTest, AnOrdinaryPictureIsRefusedOnlyWhenMemoryIsShort) {
    const QString photo = Write("photo.jpg", PhotoAsJpeg());
    const qint64 need = qint64(451) * 300 * 64;
    PictureDecodeFailure failure = PictureDecodeFailure::None;
    SetAvailableMemoryForTesting(need - 1);
    EXPECT_TRUE(DecodePictureFile(photo, &failure).isNull());
    EXPECT_EQ(failure, PictureDecodeFailure::TooLarge);
    SetAvailableMemoryForTesting(need);
    EXPECT_EQ(DecodePictureFile(photo, &failure).size(), QSize(451, 300));
    EXPECT_EQ(failure, PictureDecodeFailure::None);
}

TEST_F(PictureDecodingTest, AvailableMemoryComesFromTheSystemUnlessSetForTests) {
    QFile meminfo("/proc/meminfo");
    ASSERT_TRUE(meminfo.open(QIODevice::ReadOnly));
    qint64 total = -1;
    for (const QByteArray& line : meminfo.readAll().split('\n'))
        if (line.startsWith("MemTotal:")) total = line.mid(9).trimmed().split(' ').first().toLongLong() * 1024;
    ASSERT_GT(total, 0);
    const qint64 available = AvailableMemoryBytes();
    EXPECT_GT(available, 0);
    EXPECT_LE(available, total);
    SetAvailableMemoryForTesting(12345);
    EXPECT_EQ(AvailableMemoryBytes(), 12345);
    SetAvailableMemoryForTesting(-1);
    EXPECT_GT(AvailableMemoryBytes(), 0);
    EXPECT_LE(AvailableMemoryBytes(), total);
}

} // namespace
} // namespace tq
