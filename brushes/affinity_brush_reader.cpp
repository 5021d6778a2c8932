/*
 * Turns a packed brush container into coverage tips. The stream is read into memory, its directory
 * becomes a map from entry name to position, and the unpacked "Brushes.dat" is cut into records at
 * each "mByD" tag. Parallel workers rebuild one grey raster per record from the tiles it names and
 * leave it in a slot of their own. A serial pass at the end makes the pictures, so only that pass
 * touches the brush list and the report callback.
 */
#include "brushes/affinity_brush_reader.h"

#include "brushes/coverage_tips.h"
#include "brushes/zstd_decoder.h"
#include "gfx/parallel.h"

#include <zlib.h>

#include <cstring>
#include <map>
#include <string>

namespace tq {

namespace {

constexpr int64_t MaxDocumentSize = 64ll << 20;
constexpr int64_t TileBytes = 65536;
constexpr int64_t MaxBrushPixels = 0x4000000;

using Bytes = std::vector<uint8_t>;

// Offset is where the entry's "#Fil" tag stands, and its packed data begins 4 bytes later; Size is
// the unpacked length.
struct AFEntry {
    int64_t Offset = 0, Size = 0, PackedSize = 0;
};
using AFDirectory = std::map<std::string, AFEntry>;

// A position outside the buffer reads as 0, which the record checks for format, sizes and name
// length then reject.
int32_t ReadInt32(const Bytes& b, int64_t pos) {
    if (pos < 0 || pos + 4 > int64_t(b.size())) return 0;
    uint32_t v;
    std::memcpy(&v, b.data() + pos, 4);
    return static_cast<int32_t>(v);
}

int64_t ReadInt64(const Bytes& b, int64_t pos) {
    if (pos < 0 || pos + 8 > int64_t(b.size())) return 0;
    uint64_t v;
    std::memcpy(&v, b.data() + pos, 8);
    return static_cast<int64_t>(v);
}

bool TagAt(const Bytes& b, int64_t pos, const char* tag) {
    return pos >= 0 && pos + 4 <= int64_t(b.size()) && std::memcmp(b.data() + pos, tag, 4) == 0;
}

// First position p with from <= p <= to - 4 where the tag stands, else -1.
int64_t FindTag(const Bytes& b, const char* tag, int64_t from, int64_t to) {
    from = std::max<int64_t>(from, 0);
    to = std::min<int64_t>(to, int64_t(b.size()));
    for (int64_t p = from; p + 4 <= to; ++p)
        if (b[size_t(p)] == uint8_t(tag[0]) && std::memcmp(b.data() + p, tag, 4) == 0) return p;
    return -1;
}

bool ReadContainer(const Bytes& b, AFDirectory& dir) {
    const int64_t len = int64_t(b.size());
    if (len < 24 || !(b[0] == 0x00 && b[1] == 0xFF && b[2] == 0x4B && b[3] == 0x41)) return false;
    const int64_t d = ReadInt64(b, 16);
    if (d < 0 || d > len - 59) return false;
    int x;
    if (TagAt(b, d, "#FT2")) x = 0;
    else if (TagAt(b, d, "#FT4")) x = 4;
    else return false;
    int64_t p = d + 59;
    for (;;) {
        if (p + 40 + x > len) break;
        const int64_t n = uint16_t(b[size_t(p + 38 + x)] | b[size_t(p + 39 + x)] << 8);
        if (p + 40 + x + n > len) break;
        AFEntry e{ReadInt64(b, p + 5), ReadInt64(b, p + 13), ReadInt64(b, p + 21)};
        // Offset and PackedSize are each held to d before they are added, so the sum cannot
        // overflow. An accepted entry ends before the directory, so ExtractEntry need not test its
        // position again. The first bad entry ends the walk and the earlier ones stay.
        if (e.Offset < 0 || e.PackedSize < 0 || e.Offset > d || e.PackedSize > d || e.Offset + e.PackedSize + 4 > d ||
            !TagAt(b, e.Offset, "#Fil"))
            break;
        dir[std::string(reinterpret_cast<const char*>(b.data() + p + 40 + x), size_t(n))] = e;
        p += 40 + x + n;
    }
    return !dir.empty();
}

// The entry's bytes, or empty when its sizes are out of range (no more than maxSize),
// its packed data is corrupt or it does not unpack to exactly its Size.
Bytes ExtractEntry(const Bytes& b, const AFEntry& e, int64_t maxSize) {
    if (e.Size < 1 || e.Size > maxSize || e.PackedSize > 0x7FFFFFFF) return {};
    const uint8_t* packed = b.data() + e.Offset + 4;
    const size_t packedSize = size_t(e.PackedSize);
    if (packedSize >= 4 && packed[0] == 0x28 && packed[1] == 0xB5 && packed[2] == 0x2F && packed[3] == 0xFD) {
        try {
            Bytes out = ZstdDecompress(packed, packedSize, size_t(e.Size));
            if (int64_t(out.size()) == e.Size) return out;
        } catch (const EZstdError&) {
        }
        return {};
    }
    Bytes out(size_t(e.Size));
    uLongf outLen = uLongf(e.Size);
    if (uncompress(out.data(), &outLen, packed, uLong(packedSize)) != Z_OK || int64_t(outLen) != e.Size) return {};
    return out;
}

struct Tip {
    Bytes Mask;
    int W = 0, H = 0;
    bool OK = false;
};

// Corners are counted twice, in the sum and in n alike. The border's mean must exceed 128 to flip:
// a 1 x 1 raster of 200 gives 800 against 512 and becomes 55.
void InvertIfBrightBorder(Bytes& r, int w, int h) {
    uint64_t sum = 0;
    for (int x = 0; x < w; ++x) sum += r[size_t(x)] + r[size_t(h - 1) * size_t(w) + size_t(x)];
    for (int y = 0; y < h; ++y) sum += r[size_t(y) * size_t(w)] + r[size_t(y) * size_t(w) + size_t(w - 1)];
    const uint64_t n = 2 * uint64_t(w) + 2 * uint64_t(h);
    if (sum > 128 * n)
        for (uint8_t& v : r) v = uint8_t(255 - v);
}

// Finds the bounds of the nonzero pixels; with none, x1 stays -1 and the raster is left as it was.
// Painted columns 3 to 7 give a width of 5.
bool CropToCoverage(Bytes& r, int& w, int& h) {
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (r[size_t(y) * size_t(w) + size_t(x)]) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    if (x1 < 0) return false;
    const int w2 = x1 - x0 + 1, h2 = y1 - y0 + 1;
    if (w2 == w && h2 == h) return true;
    Bytes out(size_t(w2) * size_t(h2));
    for (int y = 0; y < h2; ++y)
        std::memcpy(out.data() + size_t(y) * size_t(w2), r.data() + size_t(y0 + y) * size_t(w) + size_t(x0), size_t(w2));
    r = std::move(out);
    w = w2;
    h = h2;
    return true;
}

bool ReadBrushTip(const Bytes& b, const Bytes& doc, int64_t s, int64_t e, const AFDirectory& dir, Bytes& raster,
                  int& w, int& h) {
    // A "TksM" tag in the 16 bytes before the record's own tag rules the record out; FindTag
    // clamps a negative start to 0.
    const int64_t mask = FindTag(doc, "TksM", s - 16, s);
    if (mask >= 0) return false;
    const int64_t fmtAt = FindTag(doc, "tmrF", s, e), wAt = FindTag(doc, "WpmB", s, e), hAt = FindTag(doc, "HpmB", s, e);
    if (fmtAt < 0 || wAt < 0 || hAt < 0) return false;
    const int format = ReadInt32(doc, fmtAt + 4);
    if (format != 6 && format != 7) return false;
    const int64_t W = ReadInt32(doc, wAt + 4), H = ReadInt32(doc, hAt + 4);
    if (W <= 0 || H <= 0 || W * H > MaxBrushPixels) return false;
    const int64_t i = FindTag(doc, "1xdI", s, e);
    if (i < 0) return false;
    const int64_t t = FindTag(doc, "1atS", i, e);
    if (t < 0) return false;
    const int bpp = format == 6 ? 1 : 2;
    const int64_t tileW = 256 / bpp;
    // Both formats fill 65,536 bytes per tile: 256 x 256 pixels of one byte or 128 x 256 of two. A
    // 300 x 200 image thus needs 2 x 1 tiles in format 6 and 3 x 1 in format 7.
    const int64_t cols = (W + tileW - 1) / tileW, rows = (H + 255) / 256;
    const int64_t c = ReadInt32(doc, t + 4);
    if (c != cols * rows || t + 8 + c > e) return false;
    std::vector<std::string> names;
    // Tile names lie between the "1xdI" and "1atS" tags; stepping past each whole name keeps a tag
    // inside a name from being matched.
    for (int64_t p = i; (p = FindTag(doc, "ItaD", p, t)) >= 0;) {
        const int64_t l = ReadInt32(doc, p + 4);
        if (l < 1 || p + 8 + l > t) return false;
        names.emplace_back(reinterpret_cast<const char*>(doc.data() + p + 8), size_t(l));
        p += 8 + l;
    }
    w = int(W);
    h = int(H);
    raster.assign(size_t(W) * size_t(H), 0);
    size_t next = 0;
    for (int64_t j = 0; j < c; ++j) {
        // A zero flag leaves the tile at 0 and uses up no name: flags 1, 0, 1 give the first name
        // to tile 0 and the second to tile 2.
        if (doc[size_t(t + 8 + j)] == 0) continue;
        if (next >= names.size()) return false;
        const auto found = dir.find(names[next++]);
        if (found == dir.end()) return false;
        const Bytes tile = ExtractEntry(b, found->second, TileBytes);
        if (int64_t(tile.size()) != TileBytes) return false;
        const int64_t x0 = (j % cols) * tileW, y0 = (j / cols) * 256;
        uint32_t sum = 0;
        for (int64_t y = 0; y < 256; ++y)
            for (int64_t x = 0; x < tileW; ++x) {
                uint8_t v;
                if (bpp == 1) {
                    // The sum runs on across row ends and wraps: bytes 10, 5, 251 give 10, 15, 10.
                    // It therefore has to take in the padding pixels too, which are dropped only
                    // when the raster is written.
                    sum = (sum + tile[size_t(y * tileW + x)]) & 0xFF;
                    v = uint8_t(sum);
                } else {
                    const size_t at = size_t((y * tileW + x) * 2);
                    sum = (sum + (uint32_t(tile[at]) | uint32_t(tile[at + 1]) << 8)) & 0xFFFF;
                    // Keeps the high byte: 0x1234 becomes 0x12.
                    v = uint8_t(sum >> 8);
                }
                if (x0 + x < W && y0 + y < H) raster[size_t((y0 + y) * W + x0 + x)] = v;
            }
    }
    // Flipping comes first, since cropping takes 0 for empty and a white background would
    // otherwise count as paint.
    InvertIfBrightBorder(raster, w, h);
    return CropToCoverage(raster, w, h);
}

} // namespace

int ReadAffinityBrushes(QIODevice& stream, BrushList& brushList, int maxSize, int maxCount,
                        const BrushReport& report) {
    if (!stream.seek(0)) return 0;
    const QByteArray all = stream.readAll();
    const Bytes b(all.begin(), all.end());
    AFDirectory dir;
    if (!ReadContainer(b, dir)) return 0;
    const auto docEntry = dir.find("Brushes.dat");
    if (docEntry == dir.end()) return 0;
    const Bytes doc = ExtractEntry(b, docEntry->second, MaxDocumentSize);
    if (doc.empty()) return 0;
    std::vector<int64_t> starts;
    for (int64_t p = 0; (p = FindTag(doc, "mByD", p, int64_t(doc.size()))) >= 0; p += 4) starts.push_back(p);
    // The end of the document closes the last record; without a "mByD" tag this is the lone entry
    // and there are no tips.
    starts.push_back(int64_t(doc.size()));
    std::vector<Tip> tips(starts.size() - 1);
    ParallelFor(0, int(tips.size()), [&](int i) {
        Tip& tip = tips[size_t(i)];
        try {
            tip.OK = ReadBrushTip(b, doc, starts[size_t(i)], starts[size_t(i) + 1], dir, tip.Mask, tip.W, tip.H);
            if (tip.OK) ShrinkCoverage(tip.Mask, tip.W, tip.H, maxSize);
        } catch (const std::exception&) {
            tip.OK = false;
        }
        if (!tip.OK) Bytes().swap(tip.Mask);
    });
    int count = 0;
    for (Tip& tip : tips) {
        // Counts appended tips only, so skipped records do not use up maxCount; they have all been
        // decoded by now.
        if (maxCount > 0 && count >= maxCount) break;
        if (!tip.OK) continue;
        SharedPicture picture = GreyToBrushBitmap(std::move(tip.Mask), tip.W, tip.H, maxSize);
        Bytes().swap(tip.Mask);
        if (!picture) continue;
        brushList.push_back(std::move(picture));
        ++count;
        if (report && !report()) break;
    }
    return count;
}

} // namespace tq
