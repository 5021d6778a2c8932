#include "brushes/abr_reader.h"

#include "brushes/coverage_tips.h"
#include "core/debug_log.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace tq {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes .abr files field by field, big-endian, as the format lays them out.
struct AbrWriter {
    Bytes b;
    AbrWriter& I16(int v) {
        b.push_back(uint8_t(v >> 8));
        b.push_back(uint8_t(v));
        return *this;
    }
    AbrWriter& I32(int64_t v) {
        for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
        return *this;
    }
    AbrWriter& U8(int v) {
        b.push_back(uint8_t(v));
        return *this;
    }
    AbrWriter& Put(const Bytes& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    AbrWriter& Text(const char* s) {
        b.insert(b.end(), s, s + std::strlen(s));
        return *this;
    }
    AbrWriter& Zeros(size_t n) {
        b.insert(b.end(), n, 0);
        return *this;
    }
    size_t Size() const { return b.size(); }
    void SetI32(size_t at, int64_t v) {
        for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
    }
};

// A sample: its header fields and its pixel bytes (raw, or the row table and packets).
struct Sample {
    int w, h, depth = 8;
    bool packed = false;
    Bytes pixels; // raw values, or for packed samples the row table + packets
};

Bytes SampleBytes(const Sample& s) {
    AbrWriter w;
    w.I32(10).I32(20).I32(10 + s.h).I32(20 + s.w).I16(s.depth).U8(s.packed ? 1 : 0).Put(s.pixels);
    return w.b;
}

Bytes Ramp(int n, int step = 1) {
    Bytes v;
    for (int i = 0; i < n; ++i) v.push_back(uint8_t(i * step));
    return v;
}

// Version 1 or 2: brush records; type 1 (computed) records in between are skipped.
Bytes OldFile(int version, const std::vector<Sample>& samples, bool computedFirst = false) {
    AbrWriter w;
    w.I16(version).I16(int(samples.size()) + (computedFirst ? 1 : 0));
    if (computedFirst) w.I16(1).I32(5).Zeros(5);
    for (const Sample& s : samples) {
        AbrWriter body;
        body.Zeros(4).I16(25);
        if (version == 2) body.I32(3).I16('a').I16('b').I16('c');
        body.U8(1).Zeros(8).Put(SampleBytes(s));
        w.I16(2).I32(int64_t(body.Size())).Put(body.b);
    }
    return w.b;
}

// Versions 6, 7, 10: a "desc" block, then the "samp" block of entries, each padded to
// a multiple of 4.
Bytes BlockFile(int version, int subVersion, const std::vector<Sample>& samples) {
    AbrWriter w;
    w.I16(version).I16(subVersion);
    w.Text("8BIM").Text("desc").I32(6).Zeros(6);
    AbrWriter samp;
    for (const Sample& s : samples) {
        AbrWriter entry;
        entry.Zeros(37 + (subVersion == 1 ? 10 : 264)).Put(SampleBytes(s));
        const size_t n = entry.Size();
        samp.I32(int64_t(n)).Put(entry.b).Zeros((4 - n % 4) % 4);
    }
    w.Text("8BIM").Text("samp").I32(int64_t(samp.Size())).Put(samp.b);
    w.Text("8BIM").Text("patt").I32(0);
    return w.b;
}

int Read(const Bytes& file, BrushList& list, int maxSize = 256, int maxCount = 150, const BrushReport& report = {}) {
    QByteArray bytes(reinterpret_cast<const char*>(file.data()), qsizetype(file.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return ReadABRBrushes(buffer, list, maxSize, maxCount, report, QStringLiteral("test.abr"));
}

Bytes Coverage(const SharedPicture& tip) {
    Bytes v;
    for (int y = 0; y < tip->height(); ++y)
        for (int x = 0; x < tip->width(); ++x) {
            const uint32_t p = reinterpret_cast<const uint32_t*>(tip->constScanLine(y))[x];
            EXPECT_EQ(p, (p & 0xFF) * 0x01010101u) << "four equal bytes";
            v.push_back(uint8_t(p));
        }
    return v;
}

TEST(AbrReader, EveryVersionReadsItsSampledBrushes) {
    const Sample a{3, 2, 8, false, Ramp(6, 40)};
    const Sample b{2, 2, 8, false, {255, 0, 0, 255}};
    const struct {
        const char* name;
        Bytes file;
    } files[] = {
        {"v1", OldFile(1, {a, b}, true)},
        {"v2", OldFile(2, {a, b})},
        {"v6.1", BlockFile(6, 1, {a, b})},
        {"v7.2", BlockFile(7, 2, {a, b})},
        {"v10.2", BlockFile(10, 2, {a, b})},
        {"v10.1", BlockFile(10, 1, {a, b})},
    };
    for (const auto& f : files) {
        BrushList list;
        ASSERT_EQ(Read(f.file, list), 2) << f.name;
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0]->width(), 3) << f.name;
        EXPECT_EQ(list[0]->height(), 2) << f.name;
        EXPECT_EQ(Coverage(list[0]), Ramp(6, 40)) << f.name;
        EXPECT_EQ(Coverage(list[1]), (Bytes{255, 0, 0, 255})) << f.name;
    }
}

TEST(AbrReader, RefusedHeadersGiveNoTips) {
    const Sample a{1, 1, 8, false, {9}};
    const Bytes good = BlockFile(6, 2, {a});
    Bytes v6sub3 = good;
    v6sub3[3] = 3;
    Bytes v5 = good;
    v5[1] = 5;
    Bytes noSignature = good;
    noSignature[4] = 'X';
    AbrWriter negative;
    negative.I16(1).I16(-1);
    AbrWriter countZero;
    countZero.I16(1).I16(0).Put(OldFile(1, {a}));
    for (const Bytes& f : {v6sub3, v5, noSignature, negative.b, countZero.b, Bytes{0, 1, 0}, Bytes{}}) {
        BrushList list;
        EXPECT_EQ(Read(f, list), 0);
        EXPECT_TRUE(list.empty());
    }
}

TEST(AbrReader, SixteenBitValuesMapByShiftingSeven) {
    // 32767 and 32768 -> 255; 16384 -> 128; 65535 -> 255; 0 -> 0; 255 -> 1.
    const Sample s{6, 1, 16, false, {0x7F, 0xFF, 0x80, 0x00, 0x40, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0xFF}};
    BrushList list;
    ASSERT_EQ(Read(OldFile(2, {s}), list), 1);
    EXPECT_EQ(Coverage(list[0]), (Bytes{255, 255, 128, 255, 0, 1}));
}

TEST(AbrReader, PackBitsRowsShareOneCursor) {
    // Row table of 2 rows of width 4, then the packets:
    // row 1 (5 bytes): -128 (nothing), literal of 2 (7, 8), repeat -1 -> 2 x 9
    // row 2 (4 bytes): literal count 5 with only 3 bytes left -> copies 3 (1, 2, 3)
    const Sample s{4, 2, 8, true, {0, 6, 0, 4, 0x80, 0x01, 7, 8, 0xFF, 9, 0x05, 1, 2, 3}};
    BrushList list;
    ASSERT_EQ(Read(BlockFile(6, 1, {s}), list), 1);
    EXPECT_EQ(Coverage(list[0]), (Bytes{7, 8, 9, 9, 1, 2, 3, 0}));
    // A first row that unpacks one byte long shifts the second; output past the end is
    // dropped; a 16-bit packed sample is mapped after unpacking.
    const Sample longRow{2, 2, 8, true, {0, 4, 0, 2, 0x02, 1, 2, 3, 0xFE, 4}};
    const Sample sixteen{1, 2, 16, true, {0, 3, 0, 0, 0xFE, 0x40, 0xFF, 0x00}};
    BrushList more;
    ASSERT_EQ(Read(OldFile(1, {longRow, sixteen}), more), 2);
    EXPECT_EQ(Coverage(more[0]), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(Coverage(more[1]), (Bytes{128, 128}));
}

TEST(AbrReader, EntryLengthsRoundUpToFour) {
    // A 1x1 sample in sub-version 1 takes 37 + 10 + 19 + 1 = 67 bytes, padded to 68:
    // the next entry starts 4 + 68 bytes on.
    const Sample a{1, 1, 8, false, {50}}, b{1, 1, 8, false, {60}};
    BrushList list;
    ASSERT_EQ(Read(BlockFile(6, 1, {a, b}), list), 2);
    EXPECT_EQ(Coverage(list[1]), Bytes{60});
    // A hand-made entry of length 13 holding no usable sample: next entry 4 + 16 on.
    AbrWriter w;
    w.I16(6).I16(1);
    AbrWriter samp;
    samp.I32(13).Zeros(16);
    samp.I32(67).Zeros(47).Put(SampleBytes(b)).Zeros(1);
    w.Text("8BIM").Text("samp").I32(int64_t(samp.Size())).Put(samp.b);
    BrushList second;
    // The 13-byte entry's sample header reads into the next entry's bytes (all zero:
    // unusable), then the walk moves to 4 + 16 and reads the real one.
    EXPECT_EQ(Read(w.b, second), 1);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(Coverage(second[0]), Bytes{60});
}

TEST(AbrReader, LargeSamplesShrinkToTheLimit) {
    const struct {
        int w, h, maxSize, w2, h2;
    } cases[] = {{1000, 500, 256, 256, 128}, {512, 5, 256, 256, 2}, {300, 1, 256, 256, 1}, {40, 30, 0, 40, 30}};
    for (const auto& c : cases) {
        const Sample s{c.w, c.h, 8, false, Bytes(size_t(c.w) * c.h, 200)};
        BrushList list;
        ASSERT_EQ(Read(OldFile(1, {s}), list, c.maxSize), 1);
        EXPECT_EQ(list[0]->width(), c.w2) << c.w << "x" << c.h;
        EXPECT_EQ(list[0]->height(), c.h2) << c.w << "x" << c.h;
        EXPECT_EQ(Coverage(list[0])[0], 200);
    }
}

TEST(AbrReader, ShrinkAveragesBoxesWithTruncation) {
    // 4x2 -> limit 2: 2x1, boxes of 2x2.
    Bytes r = {0, 1, 10, 20, 2, 2, 30, 41};
    int w = 4, h = 2;
    ShrinkCoverage(r, w, h, 2);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(r, (Bytes{1, 25})); // 5 / 4 = 1, 101 / 4 = 25
}

TEST(AbrReader, TipLimitAndStopRequest) {
    std::vector<Sample> many(200, Sample{2, 2, 8, false, {1, 2, 3, 4}});
    BrushList list;
    EXPECT_EQ(Read(BlockFile(6, 2, many), list, 256, 150), 150);
    EXPECT_EQ(list.size(), 150u);
    BrushList stopped;
    int calls = 0;
    EXPECT_EQ(Read(OldFile(2, many), stopped, 256, 150, [&] { return ++calls < 3; }), 3);
    EXPECT_EQ(stopped.size(), 3u);
}

TEST(AbrReader, UnusableSamplesAreSkipped) {
    const Sample good{1, 1, 8, false, {77}};
    const Sample cases[] = {{0, 1, 8, false, {}}, {1, -1, 8, false, {}}, {1, 1, 12, false, {5}}, {1, 1, 32, false, {5}},
                            {8193, 8193, 8, false, {}}};
    for (const Sample& bad : cases) {
        BrushList list;
        EXPECT_EQ(Read(OldFile(1, {bad, good}), list), 1);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(Coverage(list[0]), Bytes{77});
    }
}

TEST(AbrReader, TruncatedFileKeepsTheTipsBeforeAndLogsTheName) {
    QTemporaryDir logDir;
    SetDebugLogFolderForTesting(logDir.path());
    SetDebugLogEnabledForTesting(true);
    const Sample a{2, 2, 8, false, {1, 2, 3, 4}}, b{2, 2, 8, false, {5, 6, 7, 8}};
    // Each file with the number of bytes that cuts two off the second sample's pixels
    // (the block file ends in a 12-byte "patt" block).
    const std::pair<Bytes, size_t> files[] = {{OldFile(2, {a, b}), 2}, {BlockFile(10, 2, {a, b}), 14}};
    for (const auto& [full, cutPixels] : files) {
        // Depth 8 but the data cut short: no tip for it, the first stays.
        BrushList list;
        EXPECT_EQ(Read(Bytes(full.begin(), full.end() - long(cutPixels)), list), 1);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(Coverage(list[0]), (Bytes{1, 2, 3, 4}));
        // Every shorter cut gives at most the first tip; none crashes.
        for (size_t n = 0; n < full.size() - cutPixels + 2; ++n) {
            BrushList cut;
            EXPECT_LE(Read(Bytes(full.begin(), full.begin() + long(n)), cut), 1) << n;
        }
    }
    // A record cut inside its header ends the walk, naming the file in the log.
    const Bytes v1 = OldFile(1, {a, b});
    BrushList list;
    // First record: 6 + 15 + 19 + 4 bytes after the 4-byte header; cut 3 bytes into the second.
    EXPECT_EQ(Read(Bytes(v1.begin(), v1.begin() + 4 + 44 + 3), list), 1);
    SetDebugLogEnabledForTesting(false);
    SetDebugLogFolderForTesting({});
    QFile log(QDir(logDir.path()).filePath(QStringLiteral("Tintoramique_debug.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Brushes: truncated brush file test.abr"));
}

TEST(AbrReader, SampleWhoseDataIsNotInTheFileAllocatesNothing) {
    // A 8192 x 8192 sample (64 Mi pixels, allowed) with 16-bit depth and no data; and a
    // packed one whose row table is there but whose rows claim bytes past the end.
    const Sample huge{8192, 8192, 16, false, {}};
    Bytes table;
    for (int y = 0; y < 100; ++y) table.insert(table.end(), {0x7F, 0xFF});
    const Sample packed{100, 100, 8, true, table};
    const Sample good{1, 1, 8, false, {33}};
    BrushList list;
    EXPECT_EQ(Read(OldFile(1, {huge, packed, good}), list), 1);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(Coverage(list[0]), Bytes{33});
}

TEST(AbrReader, LengthsThatDoNotMoveForwardEndTheWalk) {
    const Sample a{1, 1, 8, false, {11}};
    const Bytes oneFile = OldFile(1, {a});
    const Bytes oneRecord(oneFile.begin() + 4, oneFile.end());
    // Negative record length after the first record.
    AbrWriter rec;
    rec.Put(OldFile(1, {a}));
    rec.b[3] = 3; // three records: the good one, one of length -6, then the good again
    rec.I16(1).I32(-6).Put(oneRecord);
    BrushList list;
    EXPECT_EQ(Read(rec.b, list), 1);
    // Zero-length records and blocks move on by their headers alone.
    AbrWriter zero;
    zero.I16(1).I16(3).I16(1).I32(0).I16(7).I32(0).Put(oneRecord);
    BrushList zeroList;
    EXPECT_EQ(Read(zero.b, zeroList), 1);
    // Negative block length and negative entry length.
    AbrWriter block;
    block.I16(6).I16(1).Text("8BIM").Text("desc").I32(-12);
    BrushList none;
    EXPECT_EQ(Read(block.b, none), 0);
    Bytes entry = BlockFile(6, 1, {a, a});
    // The second entry's length field follows the first entry (4 + 68 bytes into samp).
    const size_t sampData = 4 + 12 + 6 + 12;
    AbrWriter patch;
    patch.b = entry;
    patch.SetI32(sampData + 4 + 68, -8);
    BrushList one;
    EXPECT_EQ(Read(patch.b, one), 1);
}

TEST(AbrReader, FileFormReadsAndMissingFileGivesZero) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("soft.abr"));
    const Bytes f = OldFile(2, {Sample{1, 1, 8, false, {99}}});
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(reinterpret_cast<const char*>(f.data()), qint64(f.size()));
    out.close();
    BrushList list;
    EXPECT_EQ(ReadABRBrushFile(path, list, 256, 150, {}), 1);
    EXPECT_EQ(ReadABRBrushFile(dir.filePath(QStringLiteral("missing.abr")), list, 256, 150, {}), 0);
}

} // namespace
} // namespace tq
