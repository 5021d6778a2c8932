/*
 * Checks the picture banks the old-painting effects draw from: their layouts, their loading and
 * failure handling, and the edge-angle table beside them. A bank is empty until its Load call has
 * read it, and later calls reuse what was read, so each fixture test calls the loaders it needs
 * before touching the accessors. The loader tests swap in damaged banks by pointing the bank
 * folder at a temporary directory. Other tests run the generator program and compare its bytes
 * with the embedded ones, or draw all banks onto one sheet.
 */
#include "effects/oldpaint/old_painting_banks.h"

#include "resources/builtin_pictures.h"

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <thread>

namespace tq {
namespace {

// A file that cannot be opened reads as empty, just like an empty file, so a caller that compares
// two results must first check that there is something in them.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A write cut short counts as failure too, so a bank damaged on purpose has exactly the length the
// test meant.
bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// compressBound gives the worst-case size for the buffer; compress2 then overwrites size with the
// length really used, and the resize drops the unused tail.
QByteArray Deflate(const std::vector<uint8_t>& bytes) {
    uLongf size = compressBound(uLong(bytes.size()));
    QByteArray out(qsizetype(size), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, bytes.data(), uLong(bytes.size()), 6);
    out.resize(qsizetype(size));
    return out;
}

// Every test starts and ends with the embedded banks, none loaded.
class OldPaintingBanks : public ::testing::Test {
protected:
    void SetUp() override {
        SetOldPaintingBankFolderForTesting({});
        // Loaded banks stay in memory, so without this a later test would find them filled and its
        // loader would not read from the folder it set.
        UnloadOldPaintingBanksForTesting();
    }
    // Runs even after a failed ASSERT has left the test early, so a temporary bank folder cannot
    // leak into the next test.
    void TearDown() override { SetUp(); }
};

TEST_F(OldPaintingBanks, EmbeddedBanksHaveTheirLayouts) {
    RegisterBuiltInPictures();
    // The five brushes hold 158631 pixels of 4 bytes, 634524 in all; the other 40 bytes come to 8
    // for each brush.
    EXPECT_EQ(ReadAll(BuiltInPicturePath("TINTORAMIQUE_OLDBRUSHES")).size(), 634564);
    // 250 x 250 for the blot, 1024 x 768 for the paper and one last byte for the paper's mean:
    // 62500 + 786432 + 1 = 848933.
    EXPECT_EQ(ReadAll(BuiltInPicturePath("TINTORAMIQUE_WATERCOLOR1")).size(), 848933);
    LoadOldBrushes();
    const int sizes[5][2] = {{94, 95}, {255, 180}, {354, 114}, {300, 126}, {223, 115}};
    for (int b = 0; b < 5; ++b) {
        const OPBrush& brush = OldBrushes()[b];
        ASSERT_EQ(brush.W, sizes[b][0]) << b;
        ASSERT_EQ(brush.H, sizes[b][1]) << b;
        ASSERT_EQ(brush.Px.size(), size_t(brush.W) * brush.H * 4) << b;
        int maxShade = 0, maxCover = 0, minCover = 255;
        bool equalShades = true;
        for (size_t i = 0; i < brush.Px.size(); i += 4) {
            maxShade = std::max<int>(maxShade, brush.Px[i]);
            // The shade is stored three times, in bytes 0 to 2, and the coverage in byte 3. The
            // contact sheet below reads byte 0 alone and relies on this.
            equalShades &= brush.Px[i] == brush.Px[i + 1] && brush.Px[i] == brush.Px[i + 2];
            maxCover = std::max<int>(maxCover, brush.Px[i + 3]);
            minCover = std::min<int>(minCover, brush.Px[i + 3]);
        }
        EXPECT_TRUE(equalShades) << b;
        EXPECT_LE(maxShade, b == 1 ? 21 : 0) << b;
        if (b == 1) EXPECT_GT(maxShade, 0);
        EXPECT_EQ(minCover, 0) << b;     // the stamp has a rim
        EXPECT_GE(maxCover, 200) << b;   // and a body
    }
    LoadWatercolorMaps();
    const WatercolorMaps& wc = WatercolorBanks();
    ASSERT_EQ(wc.blot.size(), 62500u);
    ASSERT_EQ(wc.paper.size(), 786432u);
    LoadPainting7();
    // 38 stroke maps of 250 x 250 bytes: 38 x 62500 = 2375000.
    ASSERT_EQ(Painting7Maps().size(), 2375000u);
}

TEST_F(OldPaintingBanks, PaperMeanIsTheTrueMeanNear193) {
    LoadWatercolorMaps();
    const WatercolorMaps& wc = WatercolorBanks();
    uint64_t sum = 0;
    for (uint8_t v : wc.paper) sum += v;
    EXPECT_EQ(wc.paperMean, int(sum / wc.paper.size()));
    EXPECT_NEAR(wc.paperMean, 193, 3);
}

TEST_F(OldPaintingBanks, TwoGeneratorRunsWriteTheEmbeddedBytes) {
    QTemporaryDir first, second;
    ASSERT_TRUE(first.isValid() && second.isValid());
    const QString generator = QStringLiteral(TM_BUILD_DIR "/resources/tq_picture_generator");
    // Through the shell rather than QProcess: the thread checker follows a plain fork,
    // not Qt's way of starting a process.
    for (const QTemporaryDir* dir : {&first, &second}) {
        // The shell sets the variable for this one command. The single quotes keep paths with
        // spaces whole.
        const QString command = QStringLiteral("TQ_GENERATOR_ONLY=TINTORAMIQUE_ '%1' '%2' '%3'")
                                    .arg(generator, dir->path(), QStringLiteral(TM_SOURCE_DIR "/resources/coffee.png"));
        ASSERT_EQ(std::system(command.toLocal8Bit().constData()), 0) << command.toStdString();
    }
    RegisterBuiltInPictures();
    for (const char* bank : {"TINTORAMIQUE_OLDBRUSHES", "TINTORAMIQUE_WATERCOLOR1", "TINTORAMIQUE_PAINTING7"}) {
        const QByteArray a = ReadAll(first.filePath(bank)), b = ReadAll(second.filePath(bank));
        // Two missing files would both read as empty and compare equal, so emptiness is ruled out
        // first.
        ASSERT_FALSE(a.isEmpty()) << bank;
        EXPECT_TRUE(a == b) << bank;
        // Ties the embedded banks to the generator: a change to its output fails here until the
        // embedded files are made anew.
        EXPECT_TRUE(a == ReadAll(BuiltInPicturePath(bank))) << bank;
    }
}

TEST_F(OldPaintingBanks, TwoThreadsLoadOnce) {
    // Only the difference is checked, so reads made by earlier tests do not matter.
    const int before = OldPaintingBankReadsForTesting();
    std::thread a([] { LoadPainting7(); }), b([] { LoadPainting7(); });
    a.join();
    b.join();
    EXPECT_EQ(OldPaintingBankReadsForTesting(), before + 1);
    EXPECT_EQ(Painting7Maps().size(), 2375000u);
    LoadPainting7();
    EXPECT_EQ(OldPaintingBankReadsForTesting(), before + 1);
}

// A failed load names the bank, leaves it unloaded, and the next call tries again.
template <typename Load>
void ExpectFailureNamingBank(Load load, const char* bank, const char* why) {
    // A load that returns normally is a failure as well. An exception not derived from
    // std::exception is not caught here and ends the test.
    try {
        load();
        ADD_FAILURE() << bank << " loaded";
    } catch (const std::exception& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find(bank), std::string::npos) << what;
        EXPECT_NE(what.find(why), std::string::npos) << what;
    }
}

TEST_F(OldPaintingBanks, MissingShortAndWrongLengthBanksFailAndRetry) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SetOldPaintingBankFolderForTesting(dir.path());
    ExpectFailureNamingBank(&LoadOldBrushes, "TINTORAMIQUE_OLDBRUSHES", "missing");
    ExpectFailureNamingBank(&LoadWatercolorMaps, "TINTORAMIQUE_WATERCOLOR1", "missing");
    ExpectFailureNamingBank(&LoadPainting7, "TINTORAMIQUE_PAINTING7", "missing");

    // Short: the last brush one byte short; the watercolour bank without its mean.
    RegisterBuiltInPictures();
    const QByteArray brushes = ReadAll(BuiltInPicturePath("TINTORAMIQUE_OLDBRUSHES"));
    const QByteArray watercolor = ReadAll(BuiltInPicturePath("TINTORAMIQUE_WATERCOLOR1"));
    ASSERT_TRUE(WriteAll(dir.filePath("TINTORAMIQUE_OLDBRUSHES"), brushes.left(brushes.size() - 1)));
    ASSERT_TRUE(WriteAll(dir.filePath("TINTORAMIQUE_WATERCOLOR1"), watercolor.left(watercolor.size() - 1)));
    ExpectFailureNamingBank(&LoadOldBrushes, "TINTORAMIQUE_OLDBRUSHES", "too short");
    ExpectFailureNamingBank(&LoadWatercolorMaps, "TINTORAMIQUE_WATERCOLOR1", "too short");
    // Brush 0 is complete in the shortened file, yet it must stay empty: a failed load leaves no
    // part of the bank behind.
    EXPECT_TRUE(OldBrushes()[0].Px.empty());

    // Wrong inflated length, one byte short or long; a stream that is no zlib stream.
    const std::vector<uint8_t> shortMaps(2375000 - 1, 200), longMaps(2375000 + 1, 200), maps(2375000, 200);
    // These are valid zlib streams, so only the inflated length, 2374999 or 2375001 bytes, can
    // give them away.
    ASSERT_TRUE(WriteAll(dir.filePath("TINTORAMIQUE_PAINTING7"), Deflate(shortMaps)));
    ExpectFailureNamingBank(&LoadPainting7, "TINTORAMIQUE_PAINTING7", "does not inflate to 2375000 bytes");
    ASSERT_TRUE(WriteAll(dir.filePath("TINTORAMIQUE_PAINTING7"), Deflate(longMaps)));
    ExpectFailureNamingBank(&LoadPainting7, "TINTORAMIQUE_PAINTING7", "does not inflate to 2375000 bytes");
    // The letter x is 0x78, a usual first byte of a zlib stream, but the header 0x7878 = 30840 is
    // not a multiple of 31 and so fails zlib's header check.
    ASSERT_TRUE(WriteAll(dir.filePath("TINTORAMIQUE_PAINTING7"), QByteArray(1000, 'x')));
    ExpectFailureNamingBank(&LoadPainting7, "TINTORAMIQUE_PAINTING7", "zlib");
    EXPECT_TRUE(Painting7Maps().empty());

    // Whole banks now: the next calls load them.
    ASSERT_TRUE(WriteAll(dir.filePath("TINTORAMIQUE_OLDBRUSHES"), brushes));
    ASSERT_TRUE(WriteAll(dir.filePath("TINTORAMIQUE_WATERCOLOR1"), watercolor));
    ASSERT_TRUE(WriteAll(dir.filePath("TINTORAMIQUE_PAINTING7"), Deflate(maps)));
    // No unload comes before these calls: the failures above must not have marked the banks as
    // loaded.
    LoadOldBrushes();
    LoadWatercolorMaps();
    LoadPainting7();
    EXPECT_EQ(OldBrushes()[4].W, 223);
    // QByteArray holds char, which may be signed; without the cast a mean of 193 would read as
    // -63.
    EXPECT_EQ(WatercolorBanks().paperMean, uint8_t(watercolor.back()));
    ASSERT_EQ(Painting7Maps().size(), 2375000u);
    // The test bank is filled with 200, which shows that the folder's file was read.
    EXPECT_EQ(Painting7Maps()[12345], 200);
}

// The expected angle is atan(second / first) + 1.5707. A first argument of 0 has no quotient and
// gives 3.14159 whatever the second one's sign. Each argument runs from -255 to 255, 511 values,
// hence the table's size.
TEST(EdgeAngleTable, ArcTangentPlusTheTruncatedQuarterTurn) {
    EXPECT_EQ(EdgeAngle(0, 17), 3.14159);
    EXPECT_EQ(EdgeAngle(0, -255), 3.14159);
    EXPECT_DOUBLE_EQ(EdgeAngle(1, 1), std::atan(1.0) + 1.5707);
    EXPECT_DOUBLE_EQ(EdgeAngle(-3, 3), -std::atan(1.0) + 1.5707);
    EXPECT_DOUBLE_EQ(EdgeAngle(255, 0), 1.5707);
    EXPECT_EQ(EdgeAngleTable().size(), size_t(511 * 511));
}

// A contact sheet of every bank, written for a person to look at: the five brushes
// (coverage as paint on white, brush 1 with its shade), the blot, the paper and a
// corner of it stretched in contrast, then the 38 stroke maps; each fitted to its cell.
TEST_F(OldPaintingBanks, ContactSheetShowsEveryBank) {
    LoadOldBrushes();
    LoadWatercolorMaps();
    LoadPainting7();
    const int cell = 260, cols = 8;
    // One row for the eight pictures before the maps, then the maps rounded up to whole rows: 1 +
    // (38 + 7) / 8 = 6.
    const int rows = 1 + (kStrokeMapCount + cols - 1) / cols;
    QImage sheet(cols * cell, rows * cell, QImage::Format_RGB32);
    sheet.fill(QColor(235, 235, 235));
    QPainter painter(&sheet);
    // Cells count along the rows: index 9 is column 1 of row 1, drawn from (265, 265). The 5
    // pixels on each side keep neighbours apart.
    auto place = [&](const QImage& img, int index) {
        const QImage fitted = img.scaled(cell - 10, cell - 10, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        painter.drawImage((index % cols) * cell + 5, (index / cols) * cell + 5, fitted);
    };
    for (int b = 0; b < 5; ++b) {
        const OPBrush& brush = OldBrushes()[b];
        QImage img(brush.W, brush.H, QImage::Format_RGB32);
        for (int y = 0; y < brush.H; ++y)
            for (int x = 0; x < brush.W; ++x) {
                const uint8_t* p = brush.Px.data() + (size_t(y) * brush.W + x) * 4;
                // A mid-blue paint, darkened by the shade, over white by the coverage.
                const int shade = 255 - p[0] * 8;
                // The shade is stretched eightfold to be visible. The deepest one allowed, 21,
                // leaves 255 - 168 = 87, so blue falls from 200 to 68 and nothing goes below zero.
                const int r = 40 * shade / 255, g = 90 * shade / 255, bl = 200 * shade / 255;
                const int a = p[3];
                img.setPixel(x, y, qRgb(255 - (255 - r) * a / 255, 255 - (255 - g) * a / 255, 255 - (255 - bl) * a / 255));
            }
        place(img, b);
    }
    const WatercolorMaps& wc = WatercolorBanks();
    QImage blot(250, 250, QImage::Format_Grayscale8);
    // Copied row by row because QImage pads each scan line to a multiple of 4 bytes: 250 pixels
    // take 252.
    for (int y = 0; y < 250; ++y) std::copy_n(wc.blot.data() + y * 250, 250, blot.scanLine(y));
    place(blot, 5);
    QImage paper(1024, 768, QImage::Format_Grayscale8);
    for (int y = 0; y < 768; ++y) std::copy_n(wc.paper.data() + y * 1024, 1024, paper.scanLine(y));
    place(paper.scaled(250, 188), 6);
    QImage paperDetail(250, 250, QImage::Format_Grayscale8);
    // Differences from the mean are multiplied by 6 around mid-grey: with a mean of 193, a paper
    // value of 200 becomes 170. From about 21 levels away the result leaves the byte range, and
    // the clamp keeps it from wrapping.
    for (int y = 0; y < 250; ++y)
        for (int x = 0; x < 250; ++x)
            paperDetail.scanLine(y)[x] = uint8_t(std::clamp((wc.paper[y * 1024 + x] - wc.paperMean) * 6 + 128, 0, 255));
    place(paperDetail, 7);
    for (int k = 0; k < kStrokeMapCount; ++k) {
        QImage map(250, 250, QImage::Format_Grayscale8);
        for (int y = 0; y < 250; ++y) std::copy_n(Painting7Maps().data() + k * kStrokeMapBytes + y * 250, 250, map.scanLine(y));
        // Adding cols starts the maps on the second row, below the brushes and papers.
        place(map, cols + k);
    }
    // Painting must be finished before the sheet is saved.
    painter.end();
    const QString path = QStringLiteral(TM_BUILD_DIR "/old_painting_banks.png");
    ASSERT_TRUE(sheet.save(path)) << path.toStdString();

    // What each bank is for, in numbers: map 0 is broad and solid.
    int paint0 = 0;
    // Low values are paint and 255 is bare background. More than 20833 of the map's 62500 pixels
    // must be darker than 128.
    for (int i = 0; i < kStrokeMapBytes; ++i) paint0 += Painting7Maps()[i] < 128;
    EXPECT_GT(paint0, kStrokeMapBytes / 3);
    // The other maps are sparser, so paint counts from below 200 and more than 12500 pixels must
    // be pure background. Values from 200 to 254 count as neither.
    for (int k = 1; k < kStrokeMapCount; ++k) {
        int paint = 0, background = 0;
        for (int i = 0; i < kStrokeMapBytes; ++i) {
            const uint8_t v = Painting7Maps()[size_t(k) * kStrokeMapBytes + i];
            paint += v < 200;
            background += v == 255;
        }
        EXPECT_GT(paint, 1000) << k;
        EXPECT_GT(background, kStrokeMapBytes / 5) << k;
    }
    // The blot: paper around it, paint inside, darker at the rim than at the centre.
    EXPECT_EQ(wc.blot[0], 255);
    EXPECT_LT(wc.blot[125 * 250 + 125], 200);
}

} // namespace
} // namespace tq
