// The two-thread PNG reader against Qt's own reader: the same pixels and the same
// records for every row filter, chunk layout and size; every other kind of file, and
// every damaged one, left to the general reader with the verdict it always had.
#include "engine/png_reading.h"

#include "engine/picture_decoding.h"
#include "fixture_rows.h"
#include "gfx/image.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <zlib.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// PNG stores numbers with the highest byte first: 3780 becomes 00 00 0E C4. The explicit length
// keeps the zero bytes.
void Put32(QByteArray& out, uint32_t v) {
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(b, 4);
}

// One chunk: length, type, data, checksum (made wrong on request).
QByteArray Chunk(const char* type, const QByteArray& data, bool goodCrc = true) {
    QByteArray c;
    Put32(c, uint32_t(data.size()));
    c.append(type, 4);
    c.append(data);
    // The checksum covers the type and the data but not the length, so it starts 4 bytes in and
    // runs 4 bytes longer than the data.
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(c.constData() + 4), uInt(data.size() + 4));
    // One flipped bit is enough to make the checksum wrong while the rest of the chunk stays
    // intact.
    if (!goodCrc) crc ^= 1;
    Put32(c, uint32_t(crc));
    return c;
}

QByteArray Signature() { return QByteArray("\x89PNG\r\n\x1a\n", 8); }

// Builds the 13 header bytes: two sizes of 4 bytes and five single bytes. Colour type 0 is grey, 2
// RGB, 3 palette and 6 RGBA; the two fixed zeros are the compression and filter methods, for which
// the format defines only 0.
QByteArray Header(uint32_t w, uint32_t h, int depth, int colourType, int interlace = 0) {
    QByteArray d;
    Put32(d, w);
    Put32(d, h);
    d.append(char(depth));
    d.append(char(colourType));
    d.append(char(0));
    d.append(char(0));
    d.append(char(interlace));
    return Chunk("IHDR", d);
}

QByteArray Zlib(const QByteArray& raw, int level = 6) {
    // compressBound gives the worst case. compress2 takes the room available in `size` and leaves
    // the true length there, to which the buffer is then cut.
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray out(qsizetype(size), '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.constData()),
                        uLong(raw.size()), level),
              Z_OK);
    out.resize(qsizetype(size));
    return out;
}

// Picks whichever of left (a), above (b) and upper left (c) is nearest to a + b - c; ties go to a,
// then b. For 50, 60 and 52 the target is 58, the distances are 8, 2 and 6, and b wins.
int Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    if (pb <= pc) return b;
    return c;
}

// Row `row` filtered with `filter` against `prev` (zeros above the first row), as the
// PNG format defines the five filters.
Bytes Filter(const Bytes& row, const Bytes& prev, int bpp, int filter) {
    Bytes out(row.size());
    for (size_t i = 0; i < row.size(); ++i) {
        const int x = row[i], b = prev[i];
        // The first pixel has no left neighbour, so its left and upper left bytes count as 0.
        // Neighbours are whole pixels apart: red is predicted from red.
        const int a = i >= size_t(bpp) ? row[i - bpp] : 0;
        const int c = i >= size_t(bpp) ? prev[i - bpp] : 0;
        int predicted = 0;
        switch (filter) {
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        // The sum is an int and doesn't wrap at 256: 200 and 100 give 150.
        case 3: predicted = (a + b) / 2; break;
        case 4: predicted = Paeth(a, b, c); break;
        default: break;
        }
        // The difference wraps modulo 256, and the reader's addition wraps back: 5 - 250 is stored
        // as 11, and 250 + 11 gives 5 again.
        out[i] = uint8_t(x - predicted);
    }
    return out;
}

// A picture's rows of `bpp`-byte pixels: smooth ramps, flat runs and noise, with every
// alpha level when there is alpha.
std::vector<Bytes> Rows(int w, int h, int bpp, unsigned seed) {
    // A fixed seed makes equal arguments give equal rows, so a test can build the same picture
    // twice.
    std::mt19937 rng(seed);
    std::vector<Bytes> rows(size_t(h), Bytes(size_t(w) * bpp));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = rows[size_t(y)].data() + size_t(x) * bpp;
            // Splits the picture into tiles of 29 x 17 pixels that cycle through ramp (0), flat
            // (1) and noise (2). A picture smaller than one tile is all ramp.
            const int kind = (x / 29 + y / 17) % 3;
            for (int k = 0; k < bpp; ++k) {
                int v = (x * (k + 1) + y * (3 - k)) & 255;
                if (kind == 1) v = 90 + 40 * k;
                if (kind == 2) v = int(rng() & 255);
                p[k] = uint8_t(v);
            }
        }
    return rows;
}

// The raw stream: each row's filter byte (`filterOf(y)`) and its filtered bytes.
QByteArray FilteredStream(const std::vector<Bytes>& rows, int bpp, const std::function<int(int)>& filterOf) {
    // The predictions use the unfiltered row above, so `prev` takes rows[y] and not the filtered
    // bytes. It starts as zeros for the first row, and the rows must all have one length.
    QByteArray raw;
    Bytes prev(rows.empty() ? 0 : rows[0].size(), 0);
    for (size_t y = 0; y < rows.size(); ++y) {
        const int f = filterOf(int(y));
        const Bytes filtered = Filter(rows[y], prev, bpp, f);
        raw.append(char(f));
        raw.append(reinterpret_cast<const char*>(filtered.data()), qsizetype(filtered.size()));
        prev = rows[y];
    }
    return raw;
}

// IDAT chunks of at most `piece` bytes each (the whole stream in one when 0).
QByteArray IdatChunks(const QByteArray& stream, int piece = 0) {
    if (piece <= 0) return Chunk("IDAT", stream);
    QByteArray out;
    // The cuts fall anywhere in the compressed stream, and the last chunk takes what is left: 2500
    // bytes in pieces of 1000 give 1000, 1000 and 500.
    for (qsizetype at = 0; at < stream.size(); at += piece) out += Chunk("IDAT", stream.mid(at, piece));
    return out;
}

// A plain file: header, the chunks before, the picture data, the chunks after, end.
QByteArray PlainFile(int w, int h, int bpp, const QByteArray& stream, const QByteArray& before = {},
                     const QByteArray& after = {}, int piece = 0) {
    // Three bytes a pixel are written as RGB, otherwise the file is marked RGBA, so `bpp` must be
    // 3 or 4 and match the rows in `stream`.
    return Signature() + Header(uint32_t(w), uint32_t(h), 8, bpp == 3 ? 2 : 6) + before + IdatChunks(stream, piece) +
           after + Chunk("IEND", {});
}

// A null image means that the fast reader left the file alone.
QImage ReadBytes(const QByteArray& file) {
    return tq::ReadPlainPng(reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size()));
}

// What Qt's reader makes of the file, in the program's pixel format.
QImage QtReads(const QByteArray& file) {
    // The conversion is needed before bytes can be compared, since Qt may choose another pixel
    // format for the file. A failed read gives a null image, just as ReadBytes does.
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    QImage img;
    if (!reader.read(&img)) return QImage();
    return img.convertToFormat(tq::kPixelFormat);
}

TEST(UnfilterPngRow, UndoesEveryFilterOfTheFormat) {
    std::mt19937 rng(7);
    for (int bpp : {3, 4})
        for (int pixels : {1, 2, 17, 64})
            for (int filter = 0; filter <= 4; ++filter) {
                const size_t n = size_t(pixels) * bpp;
                Bytes row(n), prev(n);
                for (auto& v : row) v = uint8_t(rng());
                for (auto& v : prev) v = uint8_t(rng());
                // Buffers with the 4 bytes to spare the reader is allowed to touch.
                Bytes filtered = Filter(row, prev, bpp, filter);
                // The spare bytes hold 0xAB and 0xCD rather than zeros, so a row that came to
                // depend on them would differ from the original.
                filtered.resize(n + 4, 0xAB);
                Bytes above = prev;
                above.resize(n + 4, 0xCD);
                Bytes out(n + 4, 0);
                ASSERT_TRUE(tq::UnfilterPngRow(filter, filtered.data(), above.data(), int(n), bpp, out.data()));
                // Only the first n bytes are the row; whatever landed in the spare ones is cut off
                // before comparing.
                out.resize(n);
                EXPECT_EQ(out, row) << "bpp " << bpp << " pixels " << pixels << " filter " << filter;
            }
    Bytes any(16, 0), out(16, 0);
    // The format defines filters 0 to 4, so 5 must be reported as a failure.
    EXPECT_FALSE(tq::UnfilterPngRow(5, any.data(), any.data(), 12, 3, out.data()));
}

TEST(PlainPng, ReadsThePixelsQtsReaderReads) {
    // Row 0 gets filter 0, row 1 filter 1 and so on, so five rows meet every filter. The other two
    // choices also put a predicting filter on the first row, where the row above counts as zeros.
    const std::function<int(int)> cycle = [](int y) { return y % 5; };
    const std::function<int(int)> paeth = [](int) { return 4; };
    const std::function<int(int)> sub = [](int) { return 1; };
    struct Case {
        const char* name;
        int w, h, bpp;
        std::function<int(int)> filters;
        int piece;  // IDAT chunk size, 0 for one chunk
    } cases[] = {
        {"1x1 rgb", 1, 1, 3, cycle, 0},
        {"1x1 rgba", 1, 1, 4, paeth, 0},
        {"2x3 rgba", 2, 3, 4, cycle, 0},
        {"7x5 rgb", 7, 5, 3, cycle, 0},
        {"64x33 rgba paeth", 64, 33, 4, paeth, 0},
        {"257x19 rgb sub", 257, 19, 3, sub, 0},
        {"130x41 rgb, one-byte IDATs", 130, 41, 3, cycle, 1},
        {"99x70 rgba, IDATs of 1000", 99, 70, 4, cycle, 1000},
        // More rows than the ring between the threads holds at once.
        {"2100x1400 rgb", 2100, 1400, 3, cycle, 65536},
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        // Each case gets its own seed, and with it its own noise. Level 1 compresses fast, which
        // helps with the 2100 x 1400 picture.
        const QByteArray stream = Zlib(FilteredStream(Rows(c.w, c.h, c.bpp, seed++), c.bpp, c.filters), 1);
        const QByteArray file = PlainFile(c.w, c.h, c.bpp, stream, {}, {}, c.piece);
        const QImage ours = ReadBytes(file);
        ASSERT_FALSE(ours.isNull()) << c.name;
        EXPECT_EQ(ours.format(), tq::kPixelFormat) << c.name;
        EXPECT_TRUE(tq::SamePixelBytes(ours, QtReads(file))) << c.name;
    }
}

TEST(PlainPng, ZeroLengthIdatChunksAreReadAsQtReadsThem) {
    const QByteArray stream = Zlib(FilteredStream(Rows(20, 9, 3, 3), 3, [](int y) { return y % 5; }));
    // Empty chunks stand before, within and after the picture data. The stream runs on across
    // chunk borders, so an empty one must not be taken for its end.
    const QByteArray idat = Chunk("IDAT", {}) + Chunk("IDAT", stream.left(10)) + Chunk("IDAT", {}) +
                            Chunk("IDAT", stream.mid(10)) + Chunk("IDAT", {});
    const QByteArray file = Signature() + Header(20, 9, 8, 2) + idat + Chunk("IEND", {});
    const QImage ours = ReadBytes(file);
    ASSERT_FALSE(ours.isNull());
    EXPECT_TRUE(tq::SamePixelBytes(ours, QtReads(file)));
}

TEST(PlainPng, KeepsTheRecordsQtsReaderReads) {
    // Layout of a plain text chunk: key, a zero byte, value.
    auto text = [](const char* key, const QByteArray& value) { return QByteArray(key) + '\0' + value; };
    QByteArray phys, offs, gama, chrm;
    // Pixels per metre across and down, with unit 1 for the metre. The two differ, so swapped axes
    // would show.
    Put32(phys, 3780);
    Put32(phys, 5906);
    phys.append(char(1));
    Put32(offs, 12);
    Put32(offs, 34);
    // Unit 0 means that the offset counts pixels.
    offs.append(char(0));
    // Gamma and the colour coordinates are stored times 100000: 45455 stands for 0.45455, and
    // 31270 for a white point x of 0.3127.
    Put32(gama, 45455);
    for (uint32_t v : {31270u, 32900u, 64000u, 33000u, 30000u, 60000u, 15000u, 6000u}) Put32(chrm, v);
    const QByteArray zvalue = QByteArray("zipped ") + QByteArray(60, 'z');
    // The second zero byte is the compression method. qCompress puts a 4-byte length before the
    // zlib stream, which PNG doesn't have, so mid(4) drops it.
    const QByteArray ztxt = QByteArray("Comment") + '\0' + '\0' + qCompress(zvalue).mid(4);
    // After the key come the compression flag and method (both 0, plain text), the language, the
    // translated key and the UTF-8 text.
    const QByteArray itxt = QByteArray("Title") + '\0' + '\0' + '\0' + "de" + '\0' + "Titel" + '\0' +
                            QString::fromUtf8("Stra\u00dfe").toUtf8();
    const QByteArray icc = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    // Same layout as the compressed text: profile name, zero byte, method 0, zlib stream.
    const QByteArray iccp = QByteArray("P3") + '\0' + '\0' + qCompress(icc).mid(4);

    struct Case {
        const char* name;
        QByteArray before, after;
    } cases[] = {
        {"resolution, offset, gamma and primaries, texts before and after",
         Chunk("pHYs", phys) + Chunk("oFFs", offs) + Chunk("gAMA", gama) + Chunk("cHRM", chrm) +
             Chunk("tEXt", text("Author", "someone")),
         Chunk("zTXt", ztxt) + Chunk("iTXt", itxt) + Chunk("tIME", QByteArray(7, '\1'))},
        {"an ICC profile", Chunk("iCCP", iccp), {}},
        {"sRGB", Chunk("sRGB", QByteArray(1, '\0')) + Chunk("gAMA", gama), {}},
        {"gamma alone", Chunk("gAMA", gama), {}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        // The pixels are the same in every case; only the chunks around them change.
        const QByteArray stream = Zlib(FilteredStream(Rows(31, 12, 4, 9), 4, [](int y) { return y % 5; }));
        const QByteArray file = PlainFile(31, 12, 4, stream, c.before, c.after);
        const QImage ours = ReadBytes(file);
        const QImage qts = QtReads(file);
        ASSERT_FALSE(ours.isNull()) << c.name;
        ASSERT_FALSE(qts.isNull()) << c.name;
        EXPECT_TRUE(tq::SamePixelBytes(ours, qts)) << c.name;
        EXPECT_EQ(ours.dotsPerMeterX(), qts.dotsPerMeterX()) << c.name;
        EXPECT_EQ(ours.dotsPerMeterY(), qts.dotsPerMeterY()) << c.name;
        EXPECT_EQ(ours.offset(), qts.offset()) << c.name;
        EXPECT_EQ(ours.textKeys(), qts.textKeys()) << c.name;
        // Going through Qt's keys is enough, since the key lists were compared just before and an
        // extra key of ours would have failed there.
        for (const QString& key : qts.textKeys()) EXPECT_EQ(ours.text(key), qts.text(key)) << c.name;
        EXPECT_EQ(ours.colorSpace(), qts.colorSpace()) << c.name;
    }
    // The cases above do carry what they claim to.
    const QImage first = QtReads(PlainFile(31, 12, 4, Zlib(FilteredStream(Rows(31, 12, 4, 9), 4, [](int) { return 0; })),
                                           cases[0].before, cases[0].after));
    // If Qt dropped a record, both readers could agree on having nothing and the loop would still
    // pass. Fixed values rule that out.
    EXPECT_EQ(first.dotsPerMeterY(), 5906);
    EXPECT_EQ(first.offset(), QPoint(12, 34));
    EXPECT_EQ(first.text(QStringLiteral("Comment")), QString::fromLatin1(zvalue));
    EXPECT_EQ(first.text(QStringLiteral("Title")), QString::fromUtf8("Stra\u00dfe"));
    EXPECT_TRUE(first.colorSpace().isValid());
}

// Files the reader must leave alone; the program's decoder still gives what Qt's
// reader gives for each (a picture or nothing).
TEST(PlainPng, LeavesEveryOtherFileToTheGeneralReader) {
    const int w = 23, h = 11;
    const std::vector<Bytes> rgb = Rows(w, h, 3, 21);
    const auto cycle = [](int y) { return y % 5; };
    const QByteArray stream = Zlib(FilteredStream(rgb, 3, cycle));
    const QByteArray good = PlainFile(w, h, 3, stream);
    QByteArray shortStream = FilteredStream(rgb, 3, cycle);
    // Drops the last row with its filter byte: 3 * 23 + 1 = 70 bytes.
    shortStream.chop(3 * w + 1);
    QByteArray badFilter = FilteredStream(rgb, 3, cycle);
    // Rows take 70 bytes each, so byte 280 is the filter byte of row 4.
    badFilter[(3 * w + 1) * 4] = 5;
    QByteArray badAdler = stream;
    // The last byte belongs to the checksum that ends the zlib stream. The IDAT checksum is
    // computed later over the changed bytes, so only the inner one is wrong.
    badAdler[badAdler.size() - 1] = char(badAdler[badAdler.size() - 1] ^ 0x55);
    QByteArray grey;
    // One byte a pixel for grey; below, six bytes a pixel for 16-bit RGB, and palette indices 0
    // and 1 to match the two palette entries.
    for (int y = 0; y < h; ++y) grey += QByteArray(1, '\0') + QByteArray(w, char(y * 20));
    QByteArray wide;
    for (int y = 0; y < h; ++y) wide += QByteArray(1, '\0') + QByteArray(w * 6, char(y * 20));
    QByteArray palette;
    for (int y = 0; y < h; ++y) palette += QByteArray(1, '\0') + QByteArray(w, char(y % 2));
    const QByteArray end = Chunk("IEND", {});

    // Some cuts below count bytes. A header chunk is 4 + 4 + 13 bytes before its checksum, so
    // left(21) keeps all but that. An end chunk is 12 bytes, and taking 10 more removes the IDAT
    // checksum and 6 bytes of the stream. The too wide row is one filter byte and 1000001 * 3
    // bytes, 3000004 in all.
    struct Case {
        const char* name;
        QByteArray file;
    } cases[] = {
        {"grey", Signature() + Header(w, h, 8, 0) + Chunk("IDAT", Zlib(grey)) + end},
        {"palette", Signature() + Header(w, h, 8, 3) + Chunk("PLTE", QByteArray("\0\0\0\xff\xff\xff", 6)) +
                        Chunk("IDAT", Zlib(palette)) + end},
        {"16 bits", Signature() + Header(w, h, 16, 2) + Chunk("IDAT", Zlib(wide)) + end},
        {"interlaced", Signature() + Header(w, h, 8, 2, 1) + Chunk("IDAT", stream) + end},
        {"transparent colour", PlainFile(w, h, 3, stream, Chunk("tRNS", QByteArray(6, '\0')))},
        {"wrong IDAT checksum", Signature() + Header(w, h, 8, 2) + Chunk("IDAT", stream, false) + end},
        {"wrong text checksum", PlainFile(w, h, 3, stream, Chunk("tEXt", QByteArray("a\0b", 3), false))},
        {"wrong header checksum", Signature() + Header(w, h, 8, 2).left(21) + QByteArray(4, '\0') +
                                      Chunk("IDAT", stream) + end},
        {"cut inside the data", good.left(good.size() - 12 - 10)},
        {"without an end chunk", good.left(good.size() - 12)},
        {"bytes after the end", good + QByteArray("more", 4)},
        {"a second stream after the first", PlainFile(w, h, 3, stream + Zlib("xyz"))},
        {"a row short", PlainFile(w, h, 3, Zlib(shortStream))},
        {"filter 5", PlainFile(w, h, 3, Zlib(badFilter))},
        {"wrong stream checksum", PlainFile(w, h, 3, badAdler)},
        {"a chunk between IDATs", Signature() + Header(w, h, 8, 2) + Chunk("IDAT", stream.left(20)) +
                                      Chunk("tEXt", QByteArray("a\0b", 3)) + Chunk("IDAT", stream.mid(20)) + end},
        {"an unknown critical chunk", PlainFile(w, h, 3, stream, Chunk("ABCD", "x"))},
        {"a palette in an RGB file", PlainFile(w, h, 3, stream, Chunk("PLTE", QByteArray(6, '\0')))},
        {"a chunk type that is not letters", PlainFile(w, h, 3, stream, Chunk("a1bc", "x"))},
        {"wider than libpng reads", Signature() + Header(1000001, 1, 8, 2) + Chunk("IDAT", Zlib(QByteArray(3000004, '\0'), 1)) + end},
        {"not a PNG file", QByteArray("GIF89a", 6)},
        {"empty", QByteArray()},
    };
    // The unchanged file must be readable, or the refusals below would prove nothing about the
    // single change in each case.
    ASSERT_FALSE(ReadBytes(good).isNull());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int index = 0;
    for (const Case& c : cases) {
        EXPECT_TRUE(ReadBytes(c.file).isNull()) << c.name;
        // Each case has its own file, named without an extension, so the name gives no hint of the
        // format.
        const QString path = dir.filePath(QStringLiteral("case%1").arg(index++));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.file);
        // Closing flushes the buffered bytes; the readers below open the file by its path and must
        // find all of it.
        out.close();
        EXPECT_TRUE(tq::ReadPlainPng(path).isNull()) << c.name;
        const QImage decoded = tq::DecodePictureFile(path);
        const QImage qts = QtReads(c.file);
        // Damage doesn't always mean no picture: the decoder must agree with Qt on whether there
        // is one, and pixels are compared only when both gave one.
        EXPECT_EQ(decoded.isNull(), qts.isNull()) << c.name;
        if (!decoded.isNull() && !qts.isNull()) {
            EXPECT_TRUE(tq::SamePixelBytes(decoded, qts)) << c.name;
        }
    }
}

// Goes through a file on disk and the program's own decoder, with one record before the picture
// data and one after it, so both places must be read.
TEST(PlainPng, TheProgramsDecoderGivesQtsPixelsAndRecords) {
    QByteArray phys;
    Put32(phys, 2835);
    Put32(phys, 2835);
    phys.append(char(1));
    const QByteArray stream = Zlib(FilteredStream(Rows(40, 30, 4, 5), 4, [](int y) { return y % 5; }));
    // The explicit length 3 keeps the zero byte between key and value, where a plain C string
    // would end.
    const QByteArray file = PlainFile(40, 30, 4, stream, Chunk("pHYs", phys), Chunk("tEXt", QByteArray("k\0v", 3)));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("plain.png"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(file);
    out.close();
    const QImage decoded = tq::DecodePictureFile(path);
    const QImage qts = QtReads(file);
    ASSERT_FALSE(decoded.isNull());
    EXPECT_TRUE(tq::SamePixelBytes(decoded, qts));
    // Checked against the numbers written above rather than against Qt's result, so a record lost
    // by both readers would still fail.
    EXPECT_EQ(decoded.dotsPerMeterX(), 2835);
    EXPECT_EQ(decoded.text(QStringLiteral("k")), QStringLiteral("v"));
}

} // namespace
