#include "workspace/resolution_records.h"

#include "gfx/exceptions.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cmath>

namespace tq {

namespace {

int ClampDpi(int dpi) { return std::clamp(dpi, kMinRecordDpi, kMaxRecordDpi); }

void AppendLittle32(QByteArray& out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out.append(char((v >> (8 * k)) & 0xFF));
}

void AppendBig32(QByteArray& out, uint32_t v) {
    for (int k = 3; k >= 0; --k) out.append(char((v >> (8 * k)) & 0xFF));
}

uint32_t Big32(QByteArrayView b, qsizetype at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint32_t(uint8_t(b[at + 3]));
}

const std::array<uint32_t, 256>& CrcTable() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

constexpr char kExifId[6] = {'E', 'x', 'i', 'f', 0, 0};

} // namespace

uint32_t DpiToPixelsPerMetre(int dpi) {
    const long double metres = static_cast<long double>(ClampDpi(dpi)) * 39.3700787L;
    return static_cast<uint32_t>(std::nearbyintl(metres));  // default rounding: halves to even
}

uint32_t PngChunkCrc32(QByteArrayView bytes) {
    const auto& table = CrcTable();
    uint32_t c = 0xFFFFFFFFu;
    for (qsizetype k = 0; k < bytes.size(); ++k) c = table[(c ^ uint8_t(bytes[k])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

QByteArray JpegDpiSegment(int dpi) {
    const uint32_t d = uint32_t(ClampDpi(dpi));
    static const unsigned char head[] = {
        0xFF, 0xE1, 0x00, 0x4A,                          // APP1, length 74
        'E',  'x',  'i',  'f',  0x00, 0x00,              // Exif identifier
        'I',  'I',  0x2A, 0x00, 0x08, 0x00, 0x00, 0x00,  // TIFF header, little-endian, IFD at 8
        0x03, 0x00,                                      // three entries
        0x1A, 0x01, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x32, 0x00, 0x00, 0x00,  // XResolution at 50
        0x1B, 0x01, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x3A, 0x00, 0x00, 0x00,  // YResolution at 58
        0x28, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,  // ResolutionUnit: inches
        0x00, 0x00, 0x00, 0x00,                          // no next IFD
    };
    QByteArray out(reinterpret_cast<const char*>(head), sizeof head);
    for (int axis = 0; axis < 2; ++axis) {
        AppendLittle32(out, d);
        AppendLittle32(out, 1);
    }
    return out;
}

QByteArray PngDpiChunk(int dpi) {
    const uint32_t p = DpiToPixelsPerMetre(dpi);
    QByteArray out;
    AppendBig32(out, 9);
    out.append("pHYs", 4);
    AppendBig32(out, p);
    AppendBig32(out, p);
    out.append(char(1));  // unit: the metre
    AppendBig32(out, PngChunkCrc32(QByteArrayView(out).sliced(4)));
    return out;
}

std::optional<QByteArray> JpegWithDpiRecord(QByteArrayView in, int dpi) {
    const qsizetype n = in.size();
    auto byteAt = [&](qsizetype i) { return uint8_t(in[i]); };
    if (n < 2 || byteAt(0) != 0xFF || byteAt(1) != 0xD8) return std::nullopt;

    const QByteArray record = JpegDpiSegment(dpi);
    QByteArray out;
    out.reserve(n + record.size());
    out.append(in.first(2));
    bool recordWritten = false;
    qsizetype pos = 2;
    // Copies up to `count` bytes from `pos`, as far as the input goes.
    auto copy = [&](qsizetype count) {
        count = std::clamp<qsizetype>(count, 0, n - pos);
        out.append(in.sliced(pos, count));
        pos += count;
    };
    auto writeRecord = [&] {
        if (!recordWritten) out.append(record);
        recordWritten = true;
    };

    while (n - pos >= 2) {
        const uint8_t b0 = byteAt(pos), b1 = byteAt(pos + 1);
        if (b0 != 0xFF) {
            copy(2);
            continue;
        }
        if (b1 != 0xE0 && b1 != 0xE1) {
            // First other marker: the record goes here unless APP0 placed it already,
            // and the rest of the file follows as it is.
            writeRecord();
            copy(n - pos);
            break;
        }
        const qsizetype marker = pos;
        if (n - pos < 4) {  // the file ends inside the length field
            copy(n - pos);
            break;
        }
        const qsizetype length = qsizetype(byteAt(pos + 2)) << 8 | byteAt(pos + 3);
        if (b1 == 0xE1) {
            if (length < 8) return std::nullopt;
            const qsizetype idAt = pos + 4;
            if (n - idAt >= 6 && in.sliced(idAt, 6) == QByteArrayView(kExifId, 6)) {
                pos = std::min(n, marker + 2 + length);  // an earlier Exif record: dropped
                continue;
            }
            copy(2 + length);  // marker, length and body: another APP1 (XMP) stays
        } else {
            if (length < 2) return std::nullopt;
            copy(2 + length);
            writeRecord();
        }
    }
    copy(n - pos);  // a last odd byte
    // A file that ends before any place for the record (cut inside a segment of its
    // head) stays as it was: an older record is never dropped without the new one.
    if (!recordWritten) return QByteArray(in.data(), n);
    return out;
}

QByteArray PngWithDpiRecord(QByteArrayView in, int dpi) {
    const qsizetype n = in.size();
    constexpr qsizetype kSignature = 8;
    if (n < kSignature + 12) throw Exception("Stream read error");
    const qint64 firstLength = Big32(in, kSignature);
    const qint64 firstEnd = kSignature + 12 + firstLength;
    if (firstEnd > n) throw Exception("Stream read error");

    QByteArray out;
    out.reserve(n + 21);
    out.append(in.first(firstEnd));
    out.append(PngDpiChunk(dpi));
    qsizetype pos = firstEnd;
    while (n - pos >= 12) {
        const qint64 length = Big32(in, pos);
        if (length > n - pos - 12) break;  // a damaged length: the rest is copied as it is
        const qsizetype end = pos + 12 + qsizetype(length);
        if (in.sliced(pos + 4, 4) != QByteArrayView("pHYs", 4)) out.append(in.sliced(pos, end - pos));
        pos = end;
    }
    out.append(in.sliced(pos));
    return out;
}

void SetJPEGDPI(const QString& fileName, int dpi, const FileContentWriter& writer) {
    if (!QFileInfo(fileName).isFile()) return;
    const QByteArray bytes = ReadWholeFile(fileName);
    const std::optional<QByteArray> rewritten = JpegWithDpiRecord(bytes, dpi);
    if (!rewritten) return;
    ReplaceFileContents(fileName, *rewritten, writer);
}

void InsertPngDPI(const QString& fileName, int dpi, const FileContentWriter& writer) {
    const QByteArray bytes = ReadWholeFile(fileName);
    ReplaceFileContents(fileName, PngWithDpiRecord(bytes, dpi), writer);
}

} // namespace tq
