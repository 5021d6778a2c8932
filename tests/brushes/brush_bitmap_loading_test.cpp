/*
 * Tests LoadBrushBitmaps on PNG files, .abr and .afbrushes packs and zip archives that are written
 * into a temporary folder. Helpers make the bytes, WriteFile and MakeZip put them on disk, and the
 * tests check the returned count, the tips appended to the list, the progress calls and the
 * messages. The repository is shared by all these tests, so one that sets its ShowMessage hook has
 * to clear it again before its own variables go away.
 */
#include "brushes/brush_bitmap_loading.h"
#include "gfx/exceptions.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <zip.h>
#include <zlib.h>

namespace tq {
namespace {

// ---------------------------------------------------------------------------
// Fixtures made in code

QByteArray PngBytes(const QImage& img) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

QByteArray SolidPng(int w, int h, QColor colour) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(colour);
    return PngBytes(img);
}

// A valid PNG whose header declares w x h (the pixel data is that of 1 x 1).
QByteArray PngDeclaring(int w, int h) {
    // The picture is decodable except for the size it claims, so the loader can be tested on a
    // huge size without a huge file.
    QByteArray bytes = SolidPng(1, 1, Qt::black);
    // IHDR starts at byte 8: length (4), "IHDR" (4), width (4), height (4), ... CRC.
    qToBigEndian<quint32>(w, bytes.data() + 16);
    qToBigEndian<quint32>(h, bytes.data() + 20);
    // The CRC covers the chunk type and its 13 data bytes, 17 in all from byte 12, and is stored
    // at 29. Left as it was, it would no longer match, and the file could be refused for that
    // instead of for its size.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.constData() + 12), 17);
    qToBigEndian<quint32>(static_cast<quint32>(crc), bytes.data() + 29);
    return bytes;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A failed ASSERT leaves only this helper, not the test that called it; the failure is still
    // recorded. The file is closed when f goes out of scope.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

void MakeZip(const QString& path, const std::vector<std::pair<QString, QByteArray>>& members) {
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, bytes] : members) {
        // The last argument 0 leaves the buffer with the caller. libzip reads it only in
        // zip_close, so members must stay alive until then.
        zip_source_t* src = zip_source_buffer(z, bytes.constData(), bytes.size(), 0);
        ASSERT_NE(src, nullptr);
        ASSERT_GE(zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}


QRgb PixelAt(const SharedPicture& img, int x, int y) { return img->pixel(x, y); }

// The repository of the program, made once for the tests that only read it.
PictureRepository& Repo() {
    // Created at the first call and kept to the end of the process, including flags and hooks that
    // a test leaves set.
    static PictureRepository repo;
    return repo;
}

class BrushFiles : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString Path(const QString& name) const { return QDir(dir_.path()).filePath(name); }
    QTemporaryDir dir_;
};

TEST_F(BrushFiles, ZipWithPngsAndBrushPackYieldsThePngsOnly) {
    PictureRepository& repo = Repo();
    std::vector<QString> messages;
    repo.ShowMessage = [&](const QString& m) { messages.push_back(m); };
    // The .afbrushes member would give a message if it were read; with PNGs present it is not.
    MakeZip(Path("pack.zip"), {{"one.png", SolidPng(8, 8, Qt::red)},
                               {"two.abr", "8BIM"},
                               {"three.afbrushes", "afb"},
                               {"__MACOSX/._one.png", SolidPng(8, 8, Qt::green)},  // junk, though decodable
                               {"sub/Two.PNG", SolidPng(6, 9, Qt::blue)},
                               {"notes.txt", "hello"}});
    BrushList list;
    // Expected are one.png and sub/Two.PNG: the extension counts in any case and subfolders are
    // searched, while the __MACOSX entry is left out although it would decode.
    EXPECT_EQ(LoadBrushBitmaps(repo, {Path("pack.zip")}, list), 2);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->size(), QSize(8, 8));
    EXPECT_EQ(qRed(PixelAt(list[0], 0, 0)), 255);
    EXPECT_EQ(list[1]->size(), QSize(6, 9));
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(repo.BrushErrorShown);
    // The hook refers to the local messages vector, which ends with this test, while the
    // repository lives on.
    repo.ShowMessage = nullptr;
}

TEST_F(BrushFiles, TwoHundredPngFilesAppendAHundredAndFifty) {
    const QByteArray png = SolidPng(5, 5, Qt::black);
    QStringList files;
    for (int i = 0; i < 200; ++i) {
        files << Path(QStringLiteral("tip%1.png").arg(i));
        WriteFile(files.back(), png);
    }
    BrushList list{MakeImage(QImage(3, 3, QImage::Format_ARGB32))};  // earlier tips are not counted
    std::vector<int> seen;
    const int added = LoadBrushBitmaps(Repo(), files, list, [&](int n) {
        seen.push_back(n);
        return true;
    });
    EXPECT_EQ(added, 150);
    // The limit of 150 applies to what one call adds, so the tip already there comes on top.
    EXPECT_EQ(list.size(), 151u);
    ASSERT_EQ(seen.size(), 150u);
    // Progress gets the number of tips added by this call, from 1 to 150, and not the length of
    // the list.
    for (int i = 0; i < 150; ++i) EXPECT_EQ(seen[i], i + 1);
}

TEST_F(BrushFiles, ProgressReturningFalseStopsAfterOneTip) {
    const QByteArray png = SolidPng(5, 5, Qt::black);
    MakeZip(Path("pack.zip"), {{"a.png", png}, {"b.png", png}, {"c.png", png}});
    WriteFile(Path("d.png"), png);
    // Both orders are tried so that the stop is tested inside an archive and between separate
    // files. The tip just reported stays, so the count is 1 and not 0.
    for (const QStringList& files : {QStringList{Path("pack.zip"), Path("d.png")}, QStringList{Path("d.png"), Path("pack.zip")}}) {
        BrushList list;
        int calls = 0;
        EXPECT_EQ(LoadBrushBitmaps(Repo(), files, list, [&](int) { ++calls; return false; }), 1);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(list.size(), 1u);
    }
}

TEST_F(BrushFiles, UnreadableAndOversizedPicturesAreSkipped) {
    WriteFile(Path("garbage.png"), "not a picture");
    WriteFile(Path("huge.png"), PngDeclaring(40000, 40000));
    WriteFile(Path("good.png"), SolidPng(7, 3, Qt::black));
    MakeZip(Path("pack.zip"), {{"bad.png", "\x89PNG broken"}, {"huge.png", PngDeclaring(5000, 5000)}, {"ok.png", SolidPng(2, 2, Qt::black)}});
    BrushList list;
    std::vector<int> seen;
    // Six inputs, of which only good.png and the archive member ok.png can be used. The archive is
    // listed first of the two, so the 2 x 2 tip comes before the 7 x 3 one.
    const int added = LoadBrushBitmaps(Repo(), 
        {Path("garbage.png"), Path("huge.png"), Path("missing.png"), Path("pack.zip"), Path("good.png"), Path("x.txt")}, list,
        [&](int n) { seen.push_back(n); return true; });
    EXPECT_EQ(added, 2);
    // Skipped pictures are not reported: the count goes straight from 1 to 2.
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->size(), QSize(2, 2));
    EXPECT_EQ(list[1]->size(), QSize(7, 3));
}

// The reader's allocation limit is one value for the whole process: loading brush
// tips must not lower it under a photograph being opened on another thread.

TEST_F(BrushFiles, LoadingTipsLeavesTheProcessWideReaderLimitAlone) {
    WriteFile(Path("good.png"), SolidPng(7, 3, Qt::black));
    MakeZip(Path("pack.zip"), {{"ok.png", SolidPng(2, 2, Qt::black)}});
    const int before = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(2048);
    BrushList list;
    // EXPECT and not ASSERT, so that a failure still reaches the line that restores the limit.
    EXPECT_EQ(LoadBrushBitmaps(Repo(), {Path("good.png"), Path("pack.zip")}, list, [](int) { return true; }), 2);
    EXPECT_EQ(QImageReader::allocationLimit(), 2048);
    QImageReader::setAllocationLimit(before);
}

TEST_F(BrushFiles, LargeTipsAreKeptAtMostKeptSide) {
    QImage big(3000, 750, QImage::Format_ARGB32);
    big.fill(Qt::black);
    WriteFile(Path("big.png"), PngBytes(big));
    BrushList list;
    ASSERT_EQ(LoadBrushBitmaps(Repo(), {Path("big.png")}, list), 1);
    // The sides are 4 to 1, so the longer one must come down to the limit and the shorter one to a
    // quarter of it.
    EXPECT_EQ(list[0]->size(), QSize(PictureRepository::kMaxKeptTipSide, PictureRepository::kMaxKeptTipSide / 4));
}

TEST_F(BrushFiles, UnsupportedAffinityPackShowsTheFormatMessage) {
    PictureRepository& repo = Repo();
    std::vector<QString> messages;
    repo.ShowMessage = [&](const QString& m) { messages.push_back(m); };
    WriteFile(Path("Soft Brushes.afbrushes"), "not really");
    // No PNG in this archive, so its brush packs are read. The message is expected with the bare
    // name, without the "inner/" folder, and the unreadable .abr member gives neither a tip nor a
    // message.
    MakeZip(Path("packs.zip"), {{"inner/Dry.afbrushes", "nope"}, {"other.abr", "8BIM"}});
    BrushList list;
    EXPECT_EQ(LoadBrushBitmaps(repo, {Path("Soft Brushes.afbrushes"), Path("packs.zip")}, list), 0);
    EXPECT_TRUE(repo.BrushErrorShown);
    EXPECT_EQ(messages, (std::vector<QString>{".afbrushes format not supported\nSoft Brushes.afbrushes",
                                              ".afbrushes format not supported\nDry.afbrushes"}));
    // The next call starts with the flag cleared.
    EXPECT_EQ(LoadBrushBitmaps(repo, {}, list), 0);
    EXPECT_FALSE(repo.BrushErrorShown);
    repo.ShowMessage = nullptr;
}

TEST_F(BrushFiles, ArchiveThatCannotBeOpenedRaises) {
    WriteFile(Path("broken.zip"), "PK but not really");
    WriteFile(Path("first.png"), SolidPng(4, 4, Qt::black));
    BrushList list;
    EXPECT_THROW(LoadBrushBitmaps(Repo(), {Path("first.png"), Path("broken.zip")}, list), Exception);
    // Tips go into the caller's list as they are read, so the exception costs the returned count
    // but not the tip from first.png.
    EXPECT_EQ(list.size(), 1u);  // what was read before stays appended
}

// ---------------------------------------------------------------------------
// Brush sheet

// A version 1 .abr file of one raw 8-bit 2 x 1 sample (coverage 10, 250).
QByteArray SmallAbr() {
    QByteArray b;
    // The format stores numbers high byte first: i16(2) appends 00 02.
    auto i16 = [&](int v) { b.append(char(v >> 8)).append(char(v)); };
    auto i32 = [&](int v) { i16(v >> 16), i16(v & 0xFFFF); };
    // Version 1, one brush, type 2, then the byte length of the sample: 15 bytes of leading
    // fields, 19 for bounds, depth and compression, and 2 pixels, 36 in all.
    i16(1), i16(1), i16(2), i32(4 + 2 + 1 + 8 + 19 + 2);
    b.append(QByteArray(4 + 2 + 1 + 8, '\0'));
    // Bounds in the order top, left, bottom, right, so 0, 0, 1, 2 is one row of two pixels; the
    // depth is 8 bits.
    i32(0), i32(0), i32(1), i32(2), i16(8);
    // Compression 0 means raw, so the two coverage bytes follow as they are.
    b.append(char(0)).append(char(10)).append(char(250));
    return b;
}

TEST_F(BrushFiles, PhotoshopFilesAndArchiveMembersAreRead) {
    WriteFile(Path("soft.abr"), SmallAbr());
    MakeZip(Path("packs.zip"), {{"readme.txt", "hi"}, {"sub/hard.ABR", SmallAbr()}});
    BrushList list;
    // One tip from the separate file and one from the archive member, whose extension is in
    // capitals.
    EXPECT_EQ(LoadBrushBitmaps(Repo(), {Path("soft.abr"), Path("packs.zip")}, list), 2);
    ASSERT_EQ(list.size(), 2u);
    for (const SharedPicture& tip : list) {
        EXPECT_EQ(tip->size(), QSize(2, 1));
        // Coverage 10 is 0x0A and 250 is 0xFA, repeated in all four bytes of the pixel. The two
        // average 130, yet the tip keeps them as stored: the inversion of bright borders seen with
        // Affinity tips is not expected here.
        EXPECT_EQ(tip->pixel(0, 0), 0x0A0A0A0Au);
        EXPECT_EQ(tip->pixel(1, 0), 0xFAFAFAFAu);
    }
}

} // namespace
} // namespace tq
