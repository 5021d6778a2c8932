#include "engine/png_writing.h"

#include "engine/png_format.h"
#include "gfx/image.h"
#include "gfx/parallel.h"

#include <QColorSpace>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The iCCP record of a colour space as Qt's writer makes it: the space's description
// as the profile's name ("Custom" when it has none; at most 79 Latin-1 characters),
// deflate, the compressed ICC profile. Empty when the space has no profile to write.
std::vector<uint8_t> IccRecord(const QColorSpace& space) {
    const QByteArray icc = space.iccProfile();
    if (icc.isEmpty()) return {};
    QByteArray name = space.description().toLatin1().left(79);
    if (name.isEmpty()) name = QByteArrayLiteral("Custom");
    uLongf packedSize = compressBound(static_cast<uLong>(icc.size()));
    std::vector<uint8_t> record(static_cast<size_t>(name.size()) + 2 + packedSize);
    std::memcpy(record.data(), name.constData(), static_cast<size_t>(name.size()));
    record[static_cast<size_t>(name.size())] = 0;      // end of the name
    record[static_cast<size_t>(name.size()) + 1] = 0;  // deflate
    if (compress2(record.data() + name.size() + 2, &packedSize, reinterpret_cast<const Bytef*>(icc.constData()),
                  static_cast<uLong>(icc.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};
    record.resize(static_cast<size_t>(name.size()) + 2 + packedSize);
    return record;
}

// A filtered byte's weight in the choice: its size taken as a signed number.
inline uint32_t Weight(uint8_t v) { return v < 128 ? v : 256u - v; }

// The pixel bytes of rows [y0, y1), `bpp` per pixel: R, G, B (and A when bpp is 4)
// of the plain ARGB32 picture, as Qt's writer stores them. An opaque picture's
// premultiplied words are already plain.
std::vector<uint8_t> PixelRows(const QImage& image, int y0, int y1, int bpp) {
    const int w = image.width();
    std::vector<uint8_t> bytes(static_cast<size_t>(w) * bpp * (y1 - y0));
    if (bpp == 3) {
        for (int y = y0; y < y1; ++y) {
            const uint32_t* s = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
            uint8_t* d = bytes.data() + static_cast<size_t>(y - y0) * w * 3;
            for (int x = 0; x < w; ++x) {
                const uint32_t p = s[x];
                d[3 * x] = static_cast<uint8_t>(p >> 16);
                d[3 * x + 1] = static_cast<uint8_t>(p >> 8);
                d[3 * x + 2] = static_cast<uint8_t>(p);
            }
        }
        return bytes;
    }
    const QImage band =
        QImage(image.constScanLine(y0), w, y1 - y0, image.bytesPerLine(), image.format()).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < y1 - y0; ++y) {
        const uint32_t* s = reinterpret_cast<const uint32_t*>(band.constScanLine(y));
        uint8_t* d = bytes.data() + static_cast<size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x) {
            const uint32_t p = s[x];
            d[4 * x] = static_cast<uint8_t>(p >> 16);
            d[4 * x + 1] = static_cast<uint8_t>(p >> 8);
            d[4 * x + 2] = static_cast<uint8_t>(p);
            d[4 * x + 3] = static_cast<uint8_t>(p >> 24);
        }
    }
    return bytes;
}

struct Band {
    std::vector<uint8_t> deflated;
    uLong adler = 1;
    size_t rawSize = 0;
    bool ok = false;
};

// Band `index` of rows [y0, y1): its filtered rows deflated, continuing the stream of
// the bands before it (their last filtered bytes are the dictionary).
void CompressBand(const QImage& image, int y0, int y1, int bpp, bool last, Band& band) {
    const int n = image.width() * bpp;
    const size_t rowBytes = static_cast<size_t>(n) + 1;
    // Enough earlier rows to fill the history window, plus one more for the filter.
    const int history = y0 == 0 ? 0 : std::min<int>(y0, static_cast<int>((kWindow + rowBytes - 1) / rowBytes));
    const int from = y0 - history;
    const int rawFrom = std::max(0, from - 1);
    const std::vector<uint8_t> pixels = PixelRows(image, rawFrom, y1, bpp);
    const std::vector<uint8_t> zeros(static_cast<size_t>(n), 0);
    std::vector<uint8_t> filtered(rowBytes * static_cast<size_t>(y1 - from));
    for (int y = from; y < y1; ++y) {
        const uint8_t* row = pixels.data() + static_cast<size_t>(y - rawFrom) * n;
        const uint8_t* prev = y == 0 ? zeros.data() : pixels.data() + static_cast<size_t>(y - 1 - rawFrom) * n;
        FilterPngRow(row, prev, n, bpp, filtered.data() + static_cast<size_t>(y - from) * rowBytes);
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

#if defined(__SSE2__)
// The Paeth predictors of eight bytes (16-bit lanes): a before b before c on ties.
inline __m128i PaethLanes(__m128i a, __m128i b, __m128i c) {
    const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
    const auto abs16 = [](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); };
    const __m128i pa = abs16(bc), pb = abs16(ac), pc = abs16(_mm_add_epi16(bc, ac));
    const __m128i useA = _mm_andnot_si128(_mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc)), _mm_set1_epi16(-1));
    const __m128i useB = _mm_andnot_si128(useA, _mm_andnot_si128(_mm_cmpgt_epi16(pb, pc), _mm_set1_epi16(-1)));
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(useA, a), _mm_and_si128(useB, b)),
                        _mm_andnot_si128(_mm_or_si128(useA, useB), c));
}

// Adds to `sums` the weights of the five filters' bytes for bytes [from, to) of the
// row, sixteen at a time (from >= bpp: every byte has its left neighbours); returns
// where it stopped, short of `to` by fewer than sixteen bytes.
int AddFilterWeights(const uint8_t* row, const uint8_t* prev, int from, int to, int bpp, uint32_t sums[5]) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low7 = _mm_set1_epi8(0x7F);
    __m128i total[5] = {zero, zero, zero, zero, zero};
    // The weight of each byte taken as a signed number: the smaller of v and 256 - v.
    const auto add = [&zero](__m128i& sum, __m128i v) {
        sum = _mm_add_epi64(sum, _mm_sad_epu8(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), zero));
    };
    int i = from;
    for (; i + 16 <= to; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i - bpp));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i - bpp));
        // (a + b) >> 1 without overflow: the common bits plus half the differing ones.
        const __m128i average = _mm_add_epi8(_mm_and_si128(a, b), _mm_and_si128(_mm_srli_epi16(_mm_xor_si128(a, b), 1), low7));
        const __m128i paeth = _mm_packus_epi16(
            PaethLanes(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero)),
            PaethLanes(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero)));
        add(total[0], x);
        add(total[1], _mm_sub_epi8(x, a));
        add(total[2], _mm_sub_epi8(x, b));
        add(total[3], _mm_sub_epi8(x, average));
        add(total[4], _mm_sub_epi8(x, paeth));
    }
    for (int k = 0; k < 5; ++k) {
        uint64_t halves[2];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(halves), total[k]);
        sums[k] += static_cast<uint32_t>(halves[0] + halves[1]);
    }
    return i;
}

// Writes the Paeth-filtered bytes [from, to) of the row (from >= bpp) sixteen at a time;
// returns where it stopped, short of `to` by fewer than sixteen bytes.
int WritePaethFiltered(const uint8_t* row, const uint8_t* prev, int from, int to, int bpp, uint8_t* out) {
    const __m128i zero = _mm_setzero_si128();
    int i = from;
    for (; i + 16 <= to; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i - bpp));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i - bpp));
        const __m128i paeth = _mm_packus_epi16(
            PaethLanes(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero)),
            PaethLanes(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sub_epi8(x, paeth));
    }
    return i;
}
#endif

} // namespace

void FilterPngRow(const uint8_t* row, const uint8_t* prev, int n, int bpp, uint8_t* out) {
    // The weight of each filter's bytes, all five in one pass; then only the chosen
    // filter's bytes are written. Before the first pixel's bytes the left neighbours
    // count as zero.
    uint32_t sum[5] = {0, 0, 0, 0, 0};
    const int lead = std::min(bpp, n);
    for (int i = 0; i < lead; ++i) {
        const int x = row[i], b = prev[i];
        sum[0] += Weight(static_cast<uint8_t>(x));
        sum[1] += Weight(static_cast<uint8_t>(x));
        sum[2] += Weight(static_cast<uint8_t>(x - b));
        sum[3] += Weight(static_cast<uint8_t>(x - (b >> 1)));
        sum[4] += Weight(static_cast<uint8_t>(x - b));  // Paeth of (0, b, 0) is b
    }
    uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0;
    int rest = lead;
#if defined(__SSE2__)
    rest = AddFilterWeights(row, prev, lead, n, bpp, sum);
#endif
    for (int i = rest; i < n; ++i) {
        const int x = row[i], a = row[i - bpp], b = prev[i], c = prev[i - bpp];
        const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        const int paeth = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        s0 += Weight(static_cast<uint8_t>(x));
        s1 += Weight(static_cast<uint8_t>(x - a));
        s2 += Weight(static_cast<uint8_t>(x - b));
        s3 += Weight(static_cast<uint8_t>(x - ((a + b) >> 1)));
        s4 += Weight(static_cast<uint8_t>(x - paeth));
    }
    sum[0] += s0;
    sum[1] += s1;
    sum[2] += s2;
    sum[3] += s3;
    sum[4] += s4;
    int best = 0;
    for (int k = 1; k < 5; ++k)
        if (sum[k] < sum[best]) best = k;
    out[0] = static_cast<uint8_t>(best);
    uint8_t* o = out + 1;
    switch (best) {
    case 0:
        std::memcpy(o, row, static_cast<size_t>(n));
        break;
    case 1:
        for (int i = 0; i < lead; ++i) o[i] = row[i];
        for (int i = lead; i < n; ++i) o[i] = static_cast<uint8_t>(row[i] - row[i - bpp]);
        break;
    case 2:
        for (int i = 0; i < n; ++i) o[i] = static_cast<uint8_t>(row[i] - prev[i]);
        break;
    case 3:
        for (int i = 0; i < lead; ++i) o[i] = static_cast<uint8_t>(row[i] - (prev[i] >> 1));
        for (int i = lead; i < n; ++i) o[i] = static_cast<uint8_t>(row[i] - ((row[i - bpp] + prev[i]) >> 1));
        break;
    default: {
        for (int i = 0; i < lead; ++i) o[i] = static_cast<uint8_t>(row[i] - prev[i]);
        int i = lead;
#if defined(__SSE2__)
        i = WritePaethFiltered(row, prev, lead, n, bpp, o);
#endif
        for (; i < n; ++i) o[i] = static_cast<uint8_t>(row[i] - PngPaeth(row[i - bpp], prev[i], prev[i - bpp]));
        break;
    }
    }
}

bool BandedPngWritable(const QImage& image) {
    return !image.isNull() &&
           (image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_ARGB32) &&
           image.textKeys().isEmpty() && (!image.colorSpace().isValid() || !IccRecord(image.colorSpace()).empty());
}

bool WriteBandedPng(const QImage& image, QIODevice& out) {
    if (!BandedPngWritable(image)) return false;
    const int w = image.width(), h = image.height();
    // An opaque picture is stored without its alpha: a quarter less to compress.
    const int bpp = HasTransparency(image) ? 4 : 3;
    const int bands = (h + kBandRows - 1) / kBandRows;

    if (out.write(reinterpret_cast<const char*>(kPngSignature), 8) != 8) return false;
    std::vector<uint8_t> ihdr;
    PutU32(ihdr, static_cast<uint32_t>(w));
    PutU32(ihdr, static_cast<uint32_t>(h));
    // 8 bits, RGB or RGBA, deflate, adaptive filters, no interlace
    ihdr.insert(ihdr.end(), {8, static_cast<uint8_t>(bpp == 3 ? 2 : 6), 0, 0, 0});
    if (!WriteChunk(out, "IHDR", ihdr.data(), ihdr.size())) return false;
    if (image.dotsPerMeterX() > 0 || image.dotsPerMeterY() > 0) {
        std::vector<uint8_t> phys;
        PutU32(phys, static_cast<uint32_t>(std::max(0, image.dotsPerMeterX())));
        PutU32(phys, static_cast<uint32_t>(std::max(0, image.dotsPerMeterY())));
        phys.push_back(1);  // metres
        if (!WriteChunk(out, "pHYs", phys.data(), phys.size())) return false;
    }
    if (image.colorSpace().isValid()) {
        const std::vector<uint8_t> icc = IccRecord(image.colorSpace());
        if (icc.empty() || !WriteChunk(out, "iCCP", icc.data(), icc.size())) return false;
    }
    // The zlib header (deflate, 32 KiB window, level 6), the bands, the checksum.
    const uint8_t header[2] = {0x78, 0x9C};
    if (!WriteChunk(out, "IDAT", header, 2)) return false;

    // Each band is written as soon as it and every band above it are compressed, by
    // the thread that finds it so, while the others go on compressing; whatever is
    // left when the loop ends is written after it.
    std::vector<Band> parts(static_cast<size_t>(bands));
    std::unique_ptr<std::atomic<bool>[]> done(new std::atomic<bool>[static_cast<size_t>(bands)]);
    for (int i = 0; i < bands; ++i) done[static_cast<size_t>(i)].store(false);
    std::mutex writing;
    int nextToWrite = 0;  // under `writing`
    bool ok = true;       // under `writing`
    uLong adler = 1;      // under `writing`
    const auto writeReady = [&] {
        for (;;) {
            int next = 0;
            {
                std::unique_lock<std::mutex> lock(writing, std::try_to_lock);
                if (!lock.owns_lock()) return;
                while (nextToWrite < bands && done[static_cast<size_t>(nextToWrite)].load(std::memory_order_acquire)) {
                    Band& b = parts[static_cast<size_t>(nextToWrite++)];
                    ok = ok && b.ok && WriteChunk(out, "IDAT", b.deflated.data(), b.deflated.size());
                    adler = adler32_combine(adler, b.adler, static_cast<z_off_t>(b.rawSize));
                    b.deflated = std::vector<uint8_t>();
                }
                if (nextToWrite == bands) return;
                next = nextToWrite;
            }
            // A band finished while the lock was held may have found it taken: look again.
            if (!done[static_cast<size_t>(next)].load(std::memory_order_acquire)) return;
        }
    };
    ParallelForAllCores(0, bands, [&](int i) {
        const int y0 = i * kBandRows, y1 = std::min(h, y0 + kBandRows);
        CompressBand(image, y0, y1, bpp, i == bands - 1, parts[static_cast<size_t>(i)]);
        done[static_cast<size_t>(i)].store(true, std::memory_order_release);
        writeReady();
    });
    writeReady();
    if (!ok || nextToWrite != bands) return false;
    std::vector<uint8_t> check;
    PutU32(check, static_cast<uint32_t>(adler));
    if (!WriteChunk(out, "IDAT", check.data(), check.size())) return false;
    return WriteChunk(out, "IEND", nullptr, 0);
}

} // namespace tq
