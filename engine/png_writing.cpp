#include "engine/png_writing.h"

#include "gfx/parallel.h"

#include <QColorSpace>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tq {

namespace {

constexpr int kBandRows = 64;
constexpr size_t kWindow = 32768;  // deflate's history

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

bool WriteChunk(QIODevice& out, const char type[4], const uint8_t* data, size_t size) {
    std::vector<uint8_t> head;
    PutU32(head, static_cast<uint32_t>(size));
    head.insert(head.end(), type, type + 4);
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type), 4);
    // crc32 takes at most 4 GiB a call: the bands are far smaller.
    if (size) crc = crc32(crc, data, static_cast<uInt>(size));
    std::vector<uint8_t> tail;
    PutU32(tail, static_cast<uint32_t>(crc));
    return out.write(reinterpret_cast<const char*>(head.data()), 8) == 8 &&
           (size == 0 || out.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) ==
                             static_cast<qint64>(size)) &&
           out.write(reinterpret_cast<const char*>(tail.data()), 4) == 4;
}

inline int Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Filters one row of `n` RGBA bytes against the row above (`prev`, zeros for the
// first row) with the filter of the smallest sum of absolute differences; writes the
// filter byte and the filtered bytes to `out` (n + 1 bytes). `trial` is scratch.
void FilterRow(const uint8_t* row, const uint8_t* prev, int n, uint8_t* out, std::vector<uint8_t>& trial) {
    trial.resize(static_cast<size_t>(n) * 5);
    uint8_t* f[5];
    for (int k = 0; k < 5; ++k) f[k] = trial.data() + static_cast<size_t>(k) * n;
    for (int i = 0; i < n; ++i) {
        const int x = row[i], b = prev[i];
        const int a = i >= 4 ? row[i - 4] : 0, c = i >= 4 ? prev[i - 4] : 0;
        f[0][i] = static_cast<uint8_t>(x);
        f[1][i] = static_cast<uint8_t>(x - a);
        f[2][i] = static_cast<uint8_t>(x - b);
        f[3][i] = static_cast<uint8_t>(x - ((a + b) >> 1));
        f[4][i] = static_cast<uint8_t>(x - Paeth(a, b, c));
    }
    int best = 0;
    uint64_t bestSum = UINT64_MAX;
    for (int k = 0; k < 5; ++k) {
        uint64_t sum = 0;
        for (int i = 0; i < n; ++i) {
            const int v = f[k][i];
            sum += static_cast<uint64_t>(v < 128 ? v : 256 - v);
        }
        if (sum < bestSum) {
            bestSum = sum;
            best = k;
        }
    }
    out[0] = static_cast<uint8_t>(best);
    std::memcpy(out + 1, f[best], static_cast<size_t>(n));
}

// The RGBA bytes of rows [y0, y1) as Qt's writer stores them (the plain ARGB32
// picture, channels in R, G, B, A order).
std::vector<uint8_t> RgbaRows(const QImage& image, int y0, int y1) {
    const int w = image.width();
    const QImage band =
        QImage(image.constScanLine(y0), w, y1 - y0, image.bytesPerLine(), image.format()).convertToFormat(QImage::Format_ARGB32);
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * 4 * (y1 - y0));
    for (int y = 0; y < y1 - y0; ++y) {
        const uint32_t* s = reinterpret_cast<const uint32_t*>(band.constScanLine(y));
        uint8_t* d = rgba.data() + static_cast<size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x) {
            const uint32_t p = s[x];
            d[4 * x] = static_cast<uint8_t>(p >> 16);
            d[4 * x + 1] = static_cast<uint8_t>(p >> 8);
            d[4 * x + 2] = static_cast<uint8_t>(p);
            d[4 * x + 3] = static_cast<uint8_t>(p >> 24);
        }
    }
    return rgba;
}

struct Band {
    std::vector<uint8_t> deflated;
    uLong adler = 1;
    size_t rawSize = 0;
    bool ok = false;
};

// Band `index` of rows [y0, y1): its filtered rows deflated, continuing the stream of
// the bands before it (their last filtered bytes are the dictionary).
void CompressBand(const QImage& image, int y0, int y1, bool last, Band& band) {
    const int n = image.width() * 4;
    const size_t rowBytes = static_cast<size_t>(n) + 1;
    // Enough earlier rows to fill the history window, plus one more for the filter.
    const int history = y0 == 0 ? 0 : std::min<int>(y0, static_cast<int>((kWindow + rowBytes - 1) / rowBytes));
    const int from = y0 - history;
    const int rawFrom = std::max(0, from - 1);
    const std::vector<uint8_t> rgba = RgbaRows(image, rawFrom, y1);
    const std::vector<uint8_t> zeros(static_cast<size_t>(n), 0);
    std::vector<uint8_t> filtered(rowBytes * static_cast<size_t>(y1 - from));
    std::vector<uint8_t> trial;
    for (int y = from; y < y1; ++y) {
        const uint8_t* row = rgba.data() + static_cast<size_t>(y - rawFrom) * n;
        const uint8_t* prev = y == 0 ? zeros.data() : rgba.data() + static_cast<size_t>(y - 1 - rawFrom) * n;
        FilterRow(row, prev, n, filtered.data() + static_cast<size_t>(y - from) * rowBytes, trial);
    }
    const uint8_t* own = filtered.data() + static_cast<size_t>(history) * rowBytes;
    band.rawSize = static_cast<size_t>(y1 - y0) * rowBytes;
    band.adler = adler32(1L, own, static_cast<uInt>(band.rawSize));

    z_stream zs{};
    if (deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    if (history > 0) {
        const size_t dict = std::min(kWindow, static_cast<size_t>(history) * rowBytes);
        deflateSetDictionary(&zs, own - dict, static_cast<uInt>(dict));
    }
    band.deflated.resize(deflateBound(&zs, static_cast<uLong>(band.rawSize)) + 16);
    zs.next_in = const_cast<Bytef*>(own);
    zs.avail_in = static_cast<uInt>(band.rawSize);
    zs.next_out = band.deflated.data();
    zs.avail_out = static_cast<uInt>(band.deflated.size());
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    const int rc = deflate(&zs, flush);
    band.ok = last ? rc == Z_STREAM_END : (rc == Z_OK && zs.avail_in == 0);
    band.deflated.resize(band.deflated.size() - zs.avail_out);
    band.deflated.shrink_to_fit();  // every band waits for the write: keep only its bytes
    deflateEnd(&zs);
}

} // namespace

bool BandedPngWritable(const QImage& image) {
    return !image.isNull() &&
           (image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_ARGB32) &&
           image.textKeys().isEmpty() && !image.colorSpace().isValid();
}

bool WriteBandedPng(const QImage& image, QIODevice& out) {
    if (!BandedPngWritable(image)) return false;
    const int w = image.width(), h = image.height();
    const int bands = (h + kBandRows - 1) / kBandRows;
    std::vector<Band> parts(static_cast<size_t>(bands));
    ParallelFor(0, bands, [&](int i) {
        const int y0 = i * kBandRows, y1 = std::min(h, y0 + kBandRows);
        CompressBand(image, y0, y1, i == bands - 1, parts[static_cast<size_t>(i)]);
    });
    for (const Band& b : parts)
        if (!b.ok) return false;

    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (out.write(reinterpret_cast<const char*>(kSignature), 8) != 8) return false;
    std::vector<uint8_t> ihdr;
    PutU32(ihdr, static_cast<uint32_t>(w));
    PutU32(ihdr, static_cast<uint32_t>(h));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, adaptive filters, no interlace
    if (!WriteChunk(out, "IHDR", ihdr.data(), ihdr.size())) return false;
    if (image.dotsPerMeterX() > 0 || image.dotsPerMeterY() > 0) {
        std::vector<uint8_t> phys;
        PutU32(phys, static_cast<uint32_t>(std::max(0, image.dotsPerMeterX())));
        PutU32(phys, static_cast<uint32_t>(std::max(0, image.dotsPerMeterY())));
        phys.push_back(1);  // metres
        if (!WriteChunk(out, "pHYs", phys.data(), phys.size())) return false;
    }
    // The zlib header (deflate, 32 KiB window, level 6), the bands, the checksum.
    const uint8_t header[2] = {0x78, 0x9C};
    if (!WriteChunk(out, "IDAT", header, 2)) return false;
    uLong adler = 1;
    for (const Band& b : parts) {
        if (!WriteChunk(out, "IDAT", b.deflated.data(), b.deflated.size())) return false;
        adler = adler32_combine(adler, b.adler, static_cast<z_off_t>(b.rawSize));
    }
    std::vector<uint8_t> check;
    PutU32(check, static_cast<uint32_t>(adler));
    if (!WriteChunk(out, "IDAT", check.data(), check.size())) return false;
    return WriteChunk(out, "IEND", nullptr, 0);
}

} // namespace tq
