/*
 * Tests ReadAffinityBrushes on .afbrushes containers built in memory, so no sample file is needed.
 * Tile and Record make the unpacked contents, AFWriter packs them and lays out entries and
 * directory, Read hands the bytes to the reader through a QBuffer, and Coverage turns a tip back
 * into plain numbers. Several damage tests start from a valid pack and change one thing, either in
 * the finished bytes or in AFWriter's entries, so a refusal can be traced to that change. Entries
 * must be complete before Build, which computes the offsets from them as they then stand.
 */
#include "brushes/affinity_brush_reader.h"

#include <QBuffer>
#include <QThreadPool>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

namespace tq {
namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first: PutLE(b, 0x1234, 2) appends 34 12. Bits of v above the given number of bytes are
// dropped.
void PutLE(Bytes& b, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// Zstandard frame of raw blocks (no content size), as small as the format allows.
Bytes ZstdRaw(const Bytes& data) {
    Bytes f = {0x28, 0xB5, 0x2F, 0xFD, 0x00, 0x00};
    size_t pos = 0;
    // The body runs once even for empty data, because a frame needs a block marked as last.
    do {
        const size_t n = std::min<size_t>(data.size() - pos, 131072);
        const bool last = pos + n == data.size();
        // Three-byte block header: bit 0 marks the last block, bits 1 and 2 stay 0 for a raw
        // block, and the size starts at bit 3. A tile of 65,536 bytes gives 1 | 65536 << 3 =
        // 0x080001, stored as 01 00 08.
        PutLE(f, (last ? 1u : 0u) | uint32_t(n) << 3, 3);
        f.insert(f.end(), data.begin() + long(pos), data.begin() + long(pos + n));
        pos += n;
    } while (pos < data.size());
    return f;
}

Bytes Zlib(const Bytes& data) {
    // n goes in as the room available and comes back as the length written, so the buffer is cut
    // to it afterwards.
    uLongf n = compressBound(uLong(data.size()));
    Bytes out(n);
    EXPECT_EQ(compress(out.data(), &n, data.data(), uLong(data.size())), Z_OK);
    out.resize(n);
    return out;
}

// Writes .afbrushes containers: entries first ("#Fil" + packed bytes), then the
// directory ("#FT2" or "#FT4", 55 bytes, records).
struct AFWriter {
    struct Entry {
        std::string name;
        Bytes packed;
        // Unpacked size as the directory will state it. Tests overwrite it, or packed, after Add
        // to make a directory that disagrees with the data.
        int64_t size;
    };
    std::vector<Entry> entries;
    bool ft4 = false;

    void Add(const std::string& name, const Bytes& data, bool zlib = false) {
        entries.push_back({name, zlib ? Zlib(data) : ZstdRaw(data), int64_t(data.size())});
    }
    Bytes Build() const {
        Bytes b = {0x00, 0xFF, 0x4B, 0x41};
        // The header is 24 bytes: four magic bytes, and the directory offset as eight bytes from
        // 16 on. The first entry therefore starts at offset 24.
        b.resize(24, 0);
        std::vector<int64_t> offsets;
        for (const Entry& e : entries) {
            // The offset points at the "#Fil" tag, not at the packed bytes four further on.
            offsets.push_back(int64_t(b.size()));
            b.insert(b.end(), {'#', 'F', 'i', 'l'});
            b.insert(b.end(), e.packed.begin(), e.packed.end());
        }
        const int64_t d = int64_t(b.size());
        // The directory comes last, so its offset is known only now and is patched into the
        // header.
        for (int i = 0; i < 8; ++i) b[size_t(16 + i)] = uint8_t(uint64_t(d) >> (8 * i));
        const char* tag = ft4 ? "#FT4" : "#FT2";
        b.insert(b.end(), tag, tag + 4);
        b.resize(b.size() + 55, 0);
        // One record is 5 filler bytes, offset, unpacked size and packed size of 8 bytes each, 9
        // more filler bytes (13 for "#FT4"), a 2-byte name length and the name. For "t1" that
        // makes 42 bytes, or 46 in the "#FT4" form.
        for (size_t i = 0; i < entries.size(); ++i) {
            b.resize(b.size() + 5, 0);
            PutLE(b, uint64_t(offsets[i]), 8);
            PutLE(b, uint64_t(entries[i].size), 8);
            PutLE(b, entries[i].packed.size(), 8);
            b.resize(b.size() + 9 + (ft4 ? 4 : 0), 0);
            PutLE(b, entries[i].name.size(), 2);
            b.insert(b.end(), entries[i].name.begin(), entries[i].name.end());
        }
        return b;
    }
};

// One tile of the given pixels (rows of the tile's width, 256 rows; missing pixels 0),
// difference coded over the whole tile.
Bytes Tile(int format, const std::vector<std::vector<int>>& rows) {
    // Either format fills 65,536 bytes: 256 x 256 samples of one byte, or 128 x 256 samples of
    // two.
    const int tileW = format == 6 ? 256 : 128;
    Bytes t;
    uint32_t prev = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < tileW; ++x) {
            const uint32_t v = (y < int(rows.size()) && x < int(rows[size_t(y)].size())) ? uint32_t(rows[size_t(y)][size_t(x)]) : 0;
            if (format == 6) {
                // The difference wraps modulo 256, and prev carries on across row ends. A first
                // row of 10, 20, 30 is stored as 10, 10, 10, then 226 (0 - 30), then zeros; a next
                // row starting with 40 begins with 40 because the padding brought prev back to 0.
                t.push_back(uint8_t(v - prev));
            } else {
                PutLE(t, (v - prev) & 0xFFFF, 2);
            }
            prev = v;
        }
    return t;
}

// A brush record: format, size, tile names and flags.
Bytes Record(int format, int w, int h, const std::vector<std::string>& names, const Bytes& flags) {
    Bytes r = {'m', 'B', 'y', 'D'};
    // A field is a four-character tag and a 4-byte value. For names and flags that value is the
    // byte length of what follows.
    auto tag = [&](const char* t, int64_t v) {
        r.insert(r.end(), t, t + 4);
        PutLE(r, uint64_t(v), 4);
    };
    tag("tmrF", format);
    tag("WpmB", w);
    tag("HpmB", h);
    r.insert(r.end(), {'1', 'x', 'd', 'I'});
    for (const std::string& n : names) {
        tag("ItaD", int64_t(n.size()));
        r.insert(r.end(), n.begin(), n.end());
    }
    // One flag byte belongs to each tile name; 0 marks the tile as absent.
    tag("1atS", int64_t(flags.size()));
    r.insert(r.end(), flags.begin(), flags.end());
    return r;
}

int Read(const Bytes& file, BrushList& list, int maxSize = 256, int maxCount = 150, const BrushReport& report = {}) {
    QByteArray bytes(reinterpret_cast<const char*>(file.data()), qsizetype(file.size()));
    // QBuffer works on bytes without owning it, so both live until the reader has returned.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return ReadAffinityBrushes(buffer, list, maxSize, maxCount, report);
}

Bytes Coverage(const SharedPicture& tip) {
    Bytes v;
    for (int y = 0; y < tip->height(); ++y)
        for (int x = 0; x < tip->width(); ++x) {
            const uint32_t p = reinterpret_cast<const uint32_t*>(tip->constScanLine(y))[x];
            // A tip pixel repeats its coverage in all four bytes, for example 10 as 0x0A0A0A0A, so
            // after this check the low byte alone stands for the pixel.
            EXPECT_EQ(p, (p & 0xFF) * 0x01010101u);
            v.push_back(uint8_t(p));
        }
    return v;
}

// A 3 x 2 brush of format 6 in one tile named "t1": coverage 10, 20, 30 / 40, 50, 60.
AFWriter SmallPack(bool zlib = false) {
    AFWriter w;
    // The order matters to the tests that edit entries: front() is the tile and back() is the
    // document.
    w.Add("t1", Tile(6, {{10, 20, 30}, {40, 50, 60}}), zlib);
    w.Add("Brushes.dat", Record(6, 3, 2, {"t1"}, {1}), zlib);
    return w;
}

TEST(AffinityBrushReader, ReadsZstdAndZlibEntriesInBothDirectoryForms) {
    for (const bool zlib : {false, true})
        for (const bool ft4 : {false, true}) {
            AFWriter w = SmallPack(zlib);
            w.ft4 = ft4;
            BrushList list;
            ASSERT_EQ(Read(w.Build(), list), 1) << zlib << ft4;
            EXPECT_EQ(list[0]->size(), QSize(3, 2));
            EXPECT_EQ(Coverage(list[0]), (Bytes{10, 20, 30, 40, 50, 60}));
        }
}

TEST(AffinityBrushReader, NotAContainerGivesZero) {
    const Bytes good = SmallPack().Build();
    Bytes badMagic = good;
    badMagic[1] = 0xFE;
    Bytes farDirectory = good;
    // The directory needs its 4-byte tag and 55 bytes after it, 59 in all, so size - 59 is the
    // last offset that could hold it.
    const uint64_t d = good.size() - 58; // one past the last allowed offset
    for (int i = 0; i < 8; ++i) farDirectory[size_t(16 + i)] = uint8_t(d >> (8 * i));
    Bytes badTag = good;
    // Four of the eight offset bytes are enough for a file this small. The fourth tag character
    // then turns "#FT2" into "#FT3".
    const size_t dirAt = size_t(good[16]) | size_t(good[17]) << 8 | size_t(good[18]) << 16 | size_t(good[19]) << 24;
    badTag[dirAt + 3] = '3';
    AFWriter noDoc;
    noDoc.Add("t1", Tile(6, {{1}}));
    // Besides the three edited files: a well-formed container without "Brushes.dat", a file one
    // byte shorter than the 24-byte header, and an empty one.
    for (const Bytes& f : {badMagic, farDirectory, badTag, noDoc.Build(), Bytes(23, 0), Bytes{}}) {
        BrushList list;
        EXPECT_EQ(Read(f, list), 0);
    }
}

TEST(AffinityBrushReader, LaterDuplicateEntryWins) {
    AFWriter w;
    w.Add("t1", Tile(6, {{1, 2}}));
    w.Add("Brushes.dat", Record(6, 2, 1, {"t1"}, {1}));
    // The second "t1" comes even after the document that refers to it, so names have to be
    // resolved from the whole directory.
    w.Add("t1", Tile(6, {{7, 8}}));
    BrushList list;
    ASSERT_EQ(Read(w.Build(), list), 1);
    EXPECT_EQ(Coverage(list[0]), (Bytes{7, 8}));
}

TEST(AffinityBrushReader, SixteenBitTilesAre128Wide) {
    // Format 7, width 129: two tile columns; pixel 128 comes from the second tile.
    // Values are 16-bit, the coverage is the high byte of the running sum.
    std::vector<int> row(128, 0x1000);
    // The low byte is 0xFF to tell taking the high byte (0x40) from rounding, which would give
    // 0x41.
    row[0] = 0x40FF;
    AFWriter w;
    w.Add("a", Tile(7, {row}));
    w.Add("b", Tile(7, {{0xFF00}}));
    // Width 128 has one column, so the second record's two tiles do not match its grid.
    Bytes doc = Record(7, 129, 1, {"a", "b"}, {1, 1});
    const Bytes oneColumn = Record(7, 128, 1, {"a", "b"}, {1, 1});
    doc.insert(doc.end(), oneColumn.begin(), oneColumn.end());
    w.Add("Brushes.dat", doc);
    BrushList list;
    ASSERT_EQ(Read(w.Build(), list), 1);
    ASSERT_EQ(list[0]->size(), QSize(129, 1));
    const Bytes c = Coverage(list[0]);
    EXPECT_EQ(c[0], 0x40);
    EXPECT_EQ(c[127], 0x10);
    EXPECT_EQ(c[128], 0xFF);
}

TEST(AffinityBrushReader, DamagedRecordsGiveNoTipOthersStay) {
    AFWriter w;
    w.Add("t1", Tile(6, {{10, 20}}));
    Bytes doc;
    // In order: a tile name with no entry, the one valid record, no tiles at all, a format other
    // than 6 or 7, width 0, two flags for one tile, and a tile flagged absent. The valid record
    // sits among the others to show that reading goes on past a bad one.
    for (const Bytes& r : {Record(6, 2, 1, {"missing"}, {1}), Record(6, 2, 1, {"t1"}, {1}), Record(6, 2, 1, {}, {1}),
                           Record(5, 2, 1, {"t1"}, {1}), Record(6, 0, 1, {"t1"}, {1}), Record(6, 2, 1, {"t1"}, {1, 0}),
                           Record(6, 2, 1, {"t1"}, {0})})
        doc.insert(doc.end(), r.begin(), r.end());
    w.Add("Brushes.dat", doc);
    BrushList list;
    ASSERT_EQ(Read(w.Build(), list), 1); // only the second; the absent tile leaves all 0
    EXPECT_EQ(Coverage(list[0]), (Bytes{10, 20}));
}

TEST(AffinityBrushReader, BrightBorderIsInvertedAndZeroIsCropped) {
    // 3 x 3: border mean above 128 -> inverted (centre 255 - 0 = 255, border 255 - 200).
    AFWriter w;
    w.Add("bright", Tile(6, {{200, 200, 200}, {200, 0, 200}, {200, 200, 200}}));
    // Border mean exactly 128: unchanged; the border is painted, so nothing is cropped.
    w.Add("even", Tile(6, {{128, 128, 128}, {128, 9, 128}, {128, 128, 128}}));
    // Border mean 129: inverted.
    w.Add("above", Tile(6, {{129, 129, 129}, {129, 9, 129}, {129, 129, 129}}));
    // Zero border around one painted pixel: cropped to it.
    w.Add("dot", Tile(6, {{0, 0, 0}, {0, 77, 0}, {0, 0, 0}}));
    Bytes doc;
    // The records are joined into one document, and the tips are expected in this order.
    for (const char* n : {"bright", "even", "above", "dot"}) {
        const Bytes r = Record(6, 3, 3, {n}, {1});
        doc.insert(doc.end(), r.begin(), r.end());
    }
    w.Add("Brushes.dat", doc);
    BrushList list;
    ASSERT_EQ(Read(w.Build(), list), 4);
    EXPECT_EQ(Coverage(list[0]), (Bytes{55, 55, 55, 55, 255, 55, 55, 55, 55}));
    EXPECT_EQ(Coverage(list[1]), (Bytes{128, 128, 128, 128, 9, 128, 128, 128, 128}));
    EXPECT_EQ(Coverage(list[2]), (Bytes{126, 126, 126, 126, 246, 126, 126, 126, 126}));
    EXPECT_EQ(Coverage(list[3]), Bytes{77});
}

TEST(AffinityBrushReader, LimitOf150From200InOrderOnAnyThreadCount) {
    AFWriter w;
    Bytes doc;
    for (int i = 0; i < 200; ++i) {
        std::string name = "t";
        name += std::to_string(i);
        w.Add(name, Tile(6, {{1 + i % 128}})); // at most 128: not inverted
        const Bytes r = Record(6, 1, 1, {name}, {1});
        doc.insert(doc.end(), r.begin(), r.end());
    }
    w.Add("Brushes.dat", doc);
    const Bytes file = w.Build();
    QThreadPool* pool = QThreadPool::globalInstance();
    // The pool is shared by the whole process, so the former limit is put back for the tests that
    // follow.
    const int before = pool->maxThreadCount();
    for (const int threads : {1, 8}) {
        pool->setMaxThreadCount(threads);
        BrushList list;
        // 150 of the 200 records are taken, and the first 150 at that. The values wrap after 128,
        // so tip 128 has coverage 1 again.
        EXPECT_EQ(Read(file, list, 256, 150), 150);
        ASSERT_EQ(list.size(), 150u);
        for (int i = 0; i < 150; ++i) EXPECT_EQ(Coverage(list[size_t(i)]), Bytes{uint8_t(1 + i % 128)}) << threads;
    }
    pool->setMaxThreadCount(before);
    BrushList stopped;
    int calls = 0;
    // The third call returns false. The tip it reports is already in the list, so the result is 3
    // and not 2.
    EXPECT_EQ(Read(file, stopped, 256, 150, [&] { return ++calls < 3; }), 3);
}

TEST(AffinityBrushReader, OversizedEntriesAreRefusedBeforeAllocating) {
    // "Brushes.dat" claiming 2 GiB (and 64 MiB + 1): refused, result 0. A tile
    // claiming 2 GiB: its record gives no tip.
    for (const int64_t size : {int64_t(1) << 31, (int64_t(64) << 20) + 1}) {
        AFWriter w = SmallPack();
        // Only the stated size changes; the packed data still unpacks correctly, so the refusal
        // must come from the number in the directory.
        w.entries.back().size = size;
        BrushList list;
        EXPECT_EQ(Read(w.Build(), list), 0) << size;
    }
    AFWriter tile = SmallPack();
    tile.entries.front().size = int64_t(1) << 31;
    BrushList list;
    EXPECT_EQ(Read(tile.Build(), list), 0);
    // A tile that unpacks to more than 65,536 bytes is refused too.
    AFWriter big = SmallPack();
    Bytes more = Tile(6, {{10, 20, 30}, {40, 50, 60}});
    more.push_back(0);
    // The directory still states 65,536 bytes while the frame now holds 65,537, so here the stated
    // size cannot give the entry away.
    big.entries.front().packed = ZstdRaw(more);
    EXPECT_EQ(Read(big.Build(), list), 0);
}

TEST(AffinityBrushReader, DamagedFilesNeverCrash) {
    const Bytes good = SmallPack().Build();
    for (size_t n = 0; n < good.size(); n += 7) {
        BrushList list;
        // The pack holds one record, so 1 is the upper bound. The exact result is left open, since
        // some damage may still leave a readable tip.
        EXPECT_LE(Read(Bytes(good.begin(), good.begin() + long(n)), list), 1);
    }
    for (size_t i = 0; i < good.size(); i += 3) {
        Bytes b = good;
        // Flips four bits of one byte. The step of 3 reaches into header, tile data, document and
        // directory alike.
        b[i] ^= 0xA5;
        BrushList list;
        EXPECT_LE(Read(b, list), 1);
    }
}

} // namespace
} // namespace tq
