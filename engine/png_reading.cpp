#include "engine/png_reading.h"

#include "engine/png_format.h"
#include "gfx/image.h"
#include "gfx/large_buffer.h"
#include "gfx/parallel.h"

#include <QBuffer>
#include <QColorSpace>
#include <QByteArray>
#include <QFile>
#include <QImageReader>

#include <zlib.h>

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include <unistd.h>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tq {

namespace {

// libpng refuses wider or taller pictures unless told otherwise, and chunks longer
// than this are not PNG chunks.
constexpr uint32_t kMaxSide = 1000000;
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFFu;
// An IDAT chunk may always be this long; a longer one only up to the picture's raw
// size (libpng's bound is at least the larger of the two).
constexpr uint32_t kPlainIdatLength = 8000000;
// What the ring between the two threads holds: about this many bytes of rows.
constexpr size_t kRingBytes = size_t(8) << 20;
// Output one call of the inflater writes before the rows it finished are handed on.
constexpr size_t kInflateStep = size_t(512) << 10;
// A row count that stands for "stopped" between the two threads.
constexpr uint32_t kStopped = 0xFFFFFFFFu;
// Bytes every row buffer has to spare (whole-pixel loads and stores at the row's end).
constexpr size_t kSlack = 4;

constexpr uint32_t Tag(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

void PutU32(QByteArray& out, uint32_t v) {
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(b, 4);
}

struct Chunk {
    uint32_t type = 0;
    size_t at = 0;  // offset of the chunk's data in the file
    uint32_t length = 0;
};

bool CrcMatches(const uint8_t* file, const Chunk& c) {
    const uLong crc = crc32(0L, file + c.at - 4, static_cast<uInt>(c.length) + 4);
    return uint32_t(crc) == U32(file + c.at + c.length);
}

// The file's layout: the picture's size and kind, and its chunks by where they stand.
struct Layout {
    uint32_t width = 0, height = 0;
    int bpp = 0;                  // 3 (RGB) or 4 (RGBA)
    std::vector<Chunk> before;    // ancillary chunks between IHDR and the first IDAT
    std::vector<Chunk> idat;      // the picture data, in order (checksums not yet checked)
    std::vector<Chunk> after;     // chunks after the last IDAT, IEND last
    size_t RowBytes() const { return size_t(width) * bpp; }
};

bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsTextChunk(uint32_t type) { return type == Tag("tEXt") || type == Tag("zTXt") || type == Tag("iTXt"); }

// Walks the chunks of `file` (positioned anywhere) from the signature on, handing each
// one's type, offset and length to `visit`; stops at the end chunk, the file's end, a
// chunk that does not fit, or when `visit` returns false. False when the file is not a
// PNG file.
template <typename Visit>
bool WalkPngChunks(QFile& file, Visit&& visit) {
    char head[8];
    if (!file.seek(0) || file.read(head, 8) != 8 || std::memcmp(head, kPngSignature, 8) != 0) return false;
    const qint64 size = file.size();
    qint64 pos = 8;
    while (size - pos >= 12) {
        uint8_t h[8];
        if (!file.seek(pos) || file.read(reinterpret_cast<char*>(h), 8) != 8) break;
        const uint32_t length = U32(h), type = U32(h + 4);
        if (length > kMaxChunkLength || size - pos - 12 < qint64(length)) break;
        if (!visit(type, pos, length)) break;
        pos += qint64(12) + length;
        if (type == Tag("IEND")) break;
    }
    return true;
}

// Reads the chunk list; false for anything but a perfectly formed file of the kind
// read here (checksums of all but the IDAT chunks checked).
bool ReadLayout(const uint8_t* d, size_t size, Layout& out) {
    if (size < 8 || std::memcmp(d, kPngSignature, 8) != 0) return false;
    enum Phase { NeedHeader, BeforeData, InData, AfterData, Ended } phase = NeedHeader;
    size_t pos = 8;
    while (pos < size) {
        if (phase == Ended || size - pos < 12) return false;
        Chunk c;
        c.length = U32(d + pos);
        if (c.length > kMaxChunkLength || size - pos - 12 < c.length) return false;
        for (int k = 4; k < 8; ++k)
            if (!IsLetter(d[pos + k])) return false;
        c.type = U32(d + pos + 4);
        c.at = pos + 8;
        const bool critical = !(d[pos + 4] & 0x20);
        pos += size_t(12) + c.length;
        if (phase == NeedHeader) {
            if (c.type != Tag("IHDR") || c.length != 13 || !CrcMatches(d, c)) return false;
            const uint8_t* h = d + c.at;
            out.width = U32(h);
            out.height = U32(h + 4);
            if (out.width == 0 || out.height == 0 || out.width > kMaxSide || out.height > kMaxSide) return false;
            if (h[8] != 8 || (h[9] != 2 && h[9] != 6) || h[10] != 0 || h[11] != 0 || h[12] != 0) return false;
            out.bpp = h[9] == 2 ? 3 : 4;
            phase = BeforeData;
            continue;
        }
        if (c.type == Tag("IDAT")) {
            if (phase == AfterData) return false;
            const uint64_t raw = uint64_t(out.RowBytes() + 1) * out.height;
            if (c.length > kPlainIdatLength && c.length > raw) return false;
            phase = InData;
            out.idat.push_back(c);
            continue;
        }
        if (phase == InData) phase = AfterData;
        if (!CrcMatches(d, c)) return false;
        if (c.type == Tag("IEND")) {
            if (c.length != 0 || phase != AfterData) return false;
            out.after.push_back(c);
            phase = Ended;
            continue;
        }
        // Other critical chunks (a second header, a palette) and a transparent colour
        // make another kind of picture.
        if (critical || c.type == Tag("tRNS")) return false;
        (phase == BeforeData ? out.before : out.after).push_back(c);
    }
    return phase == Ended;
}

// The file with its picture data replaced by one pixel: the general reader gives it
// the resolution, offset, texts and colour space it gives the whole file.
QByteArray StandIn(const uint8_t* d, const Layout& l) {
    QByteArray png(reinterpret_cast<const char*>(kPngSignature), 8);
    auto chunk = [&png](const char* type, const uint8_t* data, uint32_t length) {
        PutU32(png, length);
        const qsizetype start = png.size();
        png.append(type, 4);
        png.append(reinterpret_cast<const char*>(data), length);
        const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(png.constData() + start), length + 4);
        PutU32(png, uint32_t(crc));
    };
    auto copy = [&png, d](const Chunk& c) { png.append(reinterpret_cast<const char*>(d + c.at - 8), c.length + 12); };
    uint8_t header[13] = {0, 0, 0, 1, 0, 0, 0, 1, 8, static_cast<uint8_t>(l.bpp == 3 ? 2 : 6), 0, 0, 0};
    chunk("IHDR", header, 13);
    // Text past kMaxPngTextBytes is left out, as the general reader is never given it.
    qint64 text = 0;
    auto keep = [&text](const Chunk& c) {
        if (!IsTextChunk(c.type)) return true;
        if (text + c.length > kMaxPngTextBytes) return false;
        text += c.length;
        return true;
    };
    for (const Chunk& c : l.before)
        if (keep(c)) copy(c);
    const uint8_t row[5] = {0, 0, 0, 0, 0};  // filter byte and one pixel
    uint8_t packed[64];
    uLongf packedSize = sizeof packed;
    if (compress2(packed, &packedSize, row, uLong(1 + l.bpp), 6) != Z_OK) return QByteArray();
    chunk("IDAT", packed, uint32_t(packedSize));
    for (const Chunk& c : l.after)
        if (keep(c)) copy(c);
    return png;
}

// Fresh memory is slow the first time it is written: the system backs each page then
// (on a virtual machine the host as well), and the two threads would each wait for
// that on every new page of the ring and the picture. A third thread asks the system
// to back them ahead of the rows, ring first; it touches no byte itself (the pages
// keep what the threads wrote), so it may run beside them. Without the system's
// support for that it does nothing.
class PageBacking {
public:
    PageBacking(void* ring, size_t ringBytes, void* picture, size_t pictureBytes) {
        try {
            thread_ = std::thread([this, ring, ringBytes, picture, pictureBytes] {
                if (Back(ring, ringBytes)) Back(picture, pictureBytes);
            });
        } catch (...) {  // no thread to be had: the pages are backed as they are written
        }
    }
    ~PageBacking() {
        stop_.store(true, std::memory_order_relaxed);
        if (thread_.joinable()) thread_.join();
    }
    PageBacking(const PageBacking&) = delete;
    PageBacking& operator=(const PageBacking&) = delete;

private:
    // False when stopped or when the system cannot do it.
    bool Back(void* start, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
        constexpr size_t kStep = size_t(2) << 20;  // a huge page: the stop flag is read once per step
        char* p = static_cast<char*>(start);
        const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096);
        // Whole pages inside the block only.
        char* const first = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(p) + page - 1) / page * page);
        char* const end = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(p) + bytes) / page * page);
        for (char* at = first; at < end; at += kStep) {
            if (stop_.load(std::memory_order_relaxed)) return false;
            if (madvise(at, std::min<size_t>(kStep, size_t(end - at)), MADV_POPULATE_WRITE) != 0) return false;
        }
        return true;
#else
        (void)start;
        (void)bytes;
        return false;
#endif
    }

    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The state the two threads share: rows inflated and rows taken, each kStopped when
// its side gave up.
struct RowCounts {
    alignas(64) std::atomic<uint32_t> inflated{0};
    alignas(64) std::atomic<uint32_t> taken{0};
};

// Waits until `counter` differs from `seen`: a short spin, then the futex.
void WaitWhile(const std::atomic<uint32_t>& counter, uint32_t seen) {
    for (int k = 0; k < 256; ++k) {
        if (counter.load(std::memory_order_acquire) != seen) return;
        CpuPause();
    }
    counter.wait(seen, std::memory_order_acquire);
}

// The inflating side: the IDAT chunks (checksums checked one by one as they are
// reached) into the ring of `ringRows` rows of `stride` bytes, never more than the
// unfiltering side has left room for. True when the stream gave exactly the rows and
// ended with the last IDAT chunk.
bool InflateRows(const uint8_t* d, const Layout& l, uint8_t* ring, uint32_t ringRows, size_t stride,
                 RowCounts& counts) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return false;
    struct End {
        z_stream& zs;
        ~End() { inflateEnd(&zs); }
    } end{zs};
    size_t next = 0;  // the next IDAT chunk to feed
    // Feeds the next non-empty chunk; false when a checksum is wrong or none is left.
    auto feed = [&]() {
        while (zs.avail_in == 0) {
            if (next == l.idat.size()) return false;
            const Chunk& c = l.idat[next++];
            if (!CrcMatches(d, c)) return false;
            zs.next_in = const_cast<Bytef*>(d + c.at);
            zs.avail_in = c.length;
        }
        return true;
    };
    const uint64_t total = uint64_t(stride) * l.height;
    const uint64_t ringBytes = uint64_t(stride) * ringRows;
    uint64_t done = 0;
    bool ended = false;
    while (done < total) {
        const uint32_t taken = counts.taken.load(std::memory_order_acquire);
        if (taken == kStopped) return false;
        const uint64_t room = ringBytes - (done - uint64_t(taken) * stride);
        if (room == 0) {
            WaitWhile(counts.taken, taken);
            continue;
        }
        const uint64_t at = done % ringBytes;
        const uint64_t span = std::min({room, ringBytes - at, total - done, uint64_t(kInflateStep)});
        zs.next_out = ring + at;
        zs.avail_out = static_cast<uInt>(span);
        while (zs.avail_out > 0 && !ended) {
            if (!feed()) return false;
            const int rc = inflate(&zs, Z_NO_FLUSH);
            if (rc == Z_STREAM_END) ended = true;
            else if (rc != Z_OK) return false;
        }
        done += span - zs.avail_out;
        if (ended && done != total) return false;
        counts.inflated.store(static_cast<uint32_t>(done / stride), std::memory_order_release);
        counts.inflated.notify_one();
    }
    // Every row is in: the stream must end here, with no byte more.
    while (!ended) {
        uint8_t spare[1];
        zs.next_out = spare;
        zs.avail_out = 1;
        if (!feed()) return false;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        if (zs.avail_out == 0) return false;
        if (rc == Z_STREAM_END) ended = true;
        else if (rc != Z_OK) return false;
    }
    if (zs.avail_in != 0) return false;
    for (; next < l.idat.size(); ++next)
        if (l.idat[next].length != 0 || !CrcMatches(d, l.idat[next])) return false;
    return true;
}

#if defined(__SSE2__)
// One pixel's bytes (4 read, the 4th unused for RGB) as 16-bit lanes.
inline __m128i LoadPixel(const uint8_t* p) {
    int v;
    std::memcpy(&v, p, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), _mm_setzero_si128());
}

inline __m128i Abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

// The Paeth filter a pixel at a time, its channels side by side: the left pixel of
// each step is the result of the one before.
void UnPaethPixels(const uint8_t* f, const uint8_t* prev, int n, int bpp, uint8_t* out) {
    const __m128i low = _mm_set1_epi16(0xFF);
    __m128i a = _mm_setzero_si128(), c = _mm_setzero_si128();
    for (int i = 0; i < n; i += bpp) {
        const __m128i b = LoadPixel(prev + i);
        const __m128i x = LoadPixel(f + i);
        const __m128i bc = _mm_sub_epi16(b, c);  // p - a
        const __m128i ac = _mm_sub_epi16(a, c);  // p - b
        const __m128i pa = Abs16(bc), pb = Abs16(ac), pc = Abs16(_mm_add_epi16(bc, ac));
        const __m128i least = _mm_min_epi16(pa, _mm_min_epi16(pb, pc));
        const __m128i useA = _mm_cmpeq_epi16(pa, least);
        const __m128i useB = _mm_andnot_si128(useA, _mm_cmpeq_epi16(pb, least));
        const __m128i nearest = _mm_or_si128(_mm_or_si128(_mm_and_si128(useA, a), _mm_and_si128(useB, b)),
                                          _mm_andnot_si128(_mm_or_si128(useA, useB), c));
        const __m128i v = _mm_and_si128(_mm_add_epi16(x, nearest), low);
        const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(v, v));
        std::memcpy(out + i, &bytes, 4);
        a = v;
        c = b;
    }
}
#endif

// One unfiltered row (`bpp` bytes a pixel) as pixels of the premultiplied format.
void StoreRow(const uint8_t* s, int width, int bpp, uint32_t* out) {
    if (bpp == 3) {
        for (int x = 0; x < width; ++x, s += 3) out[x] = MakePix(255, s[0], s[1], s[2]);
    } else {
        for (int x = 0; x < width; ++x, s += 4) out[x] = qPremultiply(qRgba(s[0], s[1], s[2], s[3]));
    }
}

// The unfiltering side, on the calling thread: every row as it arrives, into `image`.
bool UnfilterRows(const Layout& l, const uint8_t* ring, uint32_t ringRows, size_t stride, RowCounts& counts,
                  QImage& image) {
    const int n = static_cast<int>(l.RowBytes());
    std::vector<uint8_t> rows(2 * (size_t(n) + kSlack), 0);
    uint8_t* prev = rows.data();  // zeros above the first row
    uint8_t* cur = prev + n + kSlack;
    uchar* bits = image.bits();
    const qsizetype bpl = image.bytesPerLine();
    uint32_t ready = 0;
    for (uint32_t y = 0; y < l.height; ++y) {
        while (ready <= y) {
            ready = counts.inflated.load(std::memory_order_acquire);
            if (ready == kStopped) return false;
            if (ready <= y) WaitWhile(counts.inflated, ready);
        }
        const uint8_t* row = ring + size_t(y % ringRows) * stride;
        if (!UnfilterPngRow(row[0], row + 1, prev, n, l.bpp, cur)) return false;
        counts.taken.store(y + 1, std::memory_order_release);
        counts.taken.notify_one();
        StoreRow(cur, static_cast<int>(l.width), l.bpp, reinterpret_cast<uint32_t*>(bits + bpl * qsizetype(y)));
        std::swap(prev, cur);
    }
    return true;
}

} // namespace

bool PngTextsOverLimit(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    qint64 text = 0;
    WalkPngChunks(file, [&text](uint32_t type, qint64, uint32_t length) {
        if (IsTextChunk(type)) text += length;
        return text <= kMaxPngTextBytes;
    });
    return text > kMaxPngTextBytes;
}

QByteArray PngWithTextsCapped(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    QByteArray out;
    qint64 text = 0;
    bool ok = true;
    qint64 end = 8;
    const bool png = WalkPngChunks(file, [&](uint32_t type, qint64 at, uint32_t length) {
        end = at + 12 + length;
        if (IsTextChunk(type)) {
            if (text + length > kMaxPngTextBytes) return true;
            text += length;
        }
        if (!file.seek(at)) return ok = false;
        const QByteArray chunk = file.read(qint64(12) + length);
        if (chunk.size() != qint64(12) + length) return ok = false;
        out.append(chunk);
        return true;
    });
    if (!png || !ok) return QByteArray();
    // Whatever follows the walked chunks (damage, a cut) stays for the reader to judge.
    if (file.seek(end)) out.append(file.readAll());
    return QByteArray(reinterpret_cast<const char*>(kPngSignature), 8) + out;
}

bool UnfilterPngRow(int filter, const uint8_t* f, const uint8_t* prev, int n, int bpp, uint8_t* out) {
    const int lead = std::min(bpp, n);
    switch (filter) {
    case 0:
        std::memcpy(out, f, static_cast<size_t>(n));
        return true;
    case 1:
        for (int i = 0; i < lead; ++i) out[i] = f[i];
        for (int i = lead; i < n; ++i) out[i] = static_cast<uint8_t>(f[i] + out[i - bpp]);
        return true;
    case 2:
        for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(f[i] + prev[i]);
        return true;
    case 3:
        for (int i = 0; i < lead; ++i) out[i] = static_cast<uint8_t>(f[i] + (prev[i] >> 1));
        for (int i = lead; i < n; ++i) out[i] = static_cast<uint8_t>(f[i] + ((out[i - bpp] + prev[i]) >> 1));
        return true;
    case 4:
#if defined(__SSE2__)
        if (bpp == 3 || bpp == 4) {
            UnPaethPixels(f, prev, n, bpp, out);
            return true;
        }
#endif
        for (int i = 0; i < lead; ++i) out[i] = static_cast<uint8_t>(f[i] + prev[i]);  // Paeth of (0, b, 0) is b
        for (int i = lead; i < n; ++i)
            out[i] = static_cast<uint8_t>(f[i] + PngPaeth(out[i - bpp], prev[i], prev[i - bpp]));
        return true;
    default:
        return false;
    }
}

QImage ReadPlainPng(const uint8_t* data, size_t size) {
    Layout layout;
    if (!data || !ReadLayout(data, size, layout)) return QImage();
    const size_t stride = layout.RowBytes() + 1;
    const uint32_t ringRows =
        static_cast<uint32_t>(std::clamp<size_t>(kRingBytes / stride, std::min<size_t>(8, layout.height), layout.height));
    LargeArray<uint8_t> ring = MakeLargeArray<uint8_t>(size_t(ringRows) * stride + kSlack);
    QImage image = MakeLargeImage(static_cast<int>(layout.width), static_cast<int>(layout.height), kPixelFormat);
    if (!ring || image.isNull()) return QImage();
    std::memset(ring.get() + size_t(ringRows) * stride, 0, kSlack);
    const PageBacking backing(ring.get(), size_t(ringRows) * stride, image.bits(), size_t(image.sizeInBytes()));

    RowCounts counts;
    bool inflatedAll = false;
    std::thread inflater;
    try {
        inflater = std::thread([&] {
            inflatedAll = InflateRows(data, layout, ring.get(), ringRows, stride, counts);
            if (!inflatedAll) {
                counts.inflated.store(kStopped, std::memory_order_release);
                counts.inflated.notify_one();
            }
        });
    } catch (...) {
        return QImage();  // no thread to be had: the general reader does it all
    }
    // The general reader's view of everything but the pixels, while the first rows inflate.
    QImage standIn;
    const QByteArray standInFile = StandIn(data, layout);
    if (!standInFile.isEmpty()) {
        QBuffer buffer;
        buffer.setData(standInFile);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "png");
        if (!reader.read(&standIn)) standIn = QImage();
    }
    const QImage::Format expected = layout.bpp == 3 ? QImage::Format_RGB32 : QImage::Format_ARGB32;
    bool ok = !standIn.isNull() && standIn.format() == expected;
    if (ok) ok = UnfilterRows(layout, ring.get(), ringRows, stride, counts, image);
    if (!ok) {
        counts.taken.store(kStopped, std::memory_order_release);
        counts.taken.notify_one();
    }
    inflater.join();
    if (!ok || !inflatedAll) return QImage();

    image.setDotsPerMeterX(standIn.dotsPerMeterX());
    image.setDotsPerMeterY(standIn.dotsPerMeterY());
    image.setOffset(standIn.offset());
    for (const QString& key : standIn.textKeys()) image.setText(key, standIn.text(key));
    if (standIn.colorSpace().isValid()) image.setColorSpace(standIn.colorSpace());
    return image;
}

QImage ReadPlainPng(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QImage();
    const qint64 size = file.size();
    if (size < 8 || size > qint64(kMaxChunkLength)) return QImage();
    char head[8];
    if (file.peek(head, 8) != 8 || std::memcmp(head, kPngSignature, 8) != 0) return QImage();
    LargeArray<uint8_t> bytes = MakeLargeArray<uint8_t>(static_cast<size_t>(size));
    if (!bytes) return QImage();
    qint64 got = 0;
    while (got < size) {
        const qint64 r = file.read(reinterpret_cast<char*>(bytes.get()) + got, size - got);
        if (r <= 0) return QImage();
        got += r;
    }
    if (!file.atEnd()) return QImage();  // the file grew while it was read
    return ReadPlainPng(bytes.get(), static_cast<size_t>(size));
}

} // namespace tq
