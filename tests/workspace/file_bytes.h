#pragma once
// Byte-level helpers for the picture file tests: literal bytes written as hex, and a
// plain walk over JPEG segments and PNG chunks to check where records stand.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace filebytes {

// "FF D8 4A" → the bytes; blanks and commas are ignored.
inline QByteArray Hex(const char* text) {
    QByteArray digits(text);
    digits.replace(' ', "").replace(',', "").replace('\n', "");
    return QByteArray::fromHex(digits);
}

inline uint32_t Big32(const QByteArray& b, qsizetype at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint8_t(b[at + 3]);
}
inline uint32_t Little32(const QByteArray& b, qsizetype at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

// A PNG chunk as stored: length, type, data and CRC (the CRC is not checked here).
struct Chunk {
    QByteArray type;
    QByteArray data;
    qsizetype offset;  // of its length field
};

// The chunks after the signature, in order; stops at the first damaged length.
inline std::vector<Chunk> PngChunks(const QByteArray& png) {
    std::vector<Chunk> chunks;
    qsizetype pos = 8;
    while (pos + 12 <= png.size()) {
        const qsizetype length = Big32(png, pos);
        if (pos + 12 + length > png.size()) break;
        chunks.push_back({png.mid(pos + 4, 4), png.mid(pos + 8, length), pos});
        pos += 12 + length;
    }
    return chunks;
}

// A JPEG marker segment before the image data: its marker byte and its whole bytes
// (marker and length included).
struct Segment {
    uint8_t marker;
    QByteArray bytes;
    qsizetype offset;
};

// The segments from just after FF D8 up to and including the first one that is not
// APPn (whose bytes are then only its marker and length).
inline std::vector<Segment> JpegHeadSegments(const QByteArray& jpeg) {
    std::vector<Segment> segments;
    qsizetype pos = 2;
    while (pos + 4 <= jpeg.size() && uint8_t(jpeg[pos]) == 0xFF) {
        const uint8_t marker = uint8_t(jpeg[pos + 1]);
        const qsizetype length = qsizetype(uint8_t(jpeg[pos + 2])) << 8 | uint8_t(jpeg[pos + 3]);
        const bool app = marker >= 0xE0 && marker <= 0xEF;
        segments.push_back({marker, jpeg.mid(pos, app ? 2 + length : 4), pos});
        if (!app) break;
        pos += 2 + length;
    }
    return segments;
}

inline qsizetype CountOf(const QByteArray& haystack, const QByteArray& needle) {
    qsizetype count = 0;
    for (qsizetype at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + 1)) ++count;
    return count;
}

inline QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The names in a folder, hidden ones included, sorted.
inline QStringList FolderEntries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The Exif record, typed from the segment's layout: APP1, length 74, "Exif\0\0", TIFF
// header "II" 42 with the IFD at 8, three entries (XResolution and YResolution as
// RATIONAL at TIFF offsets 50 and 58, ResolutionUnit 2), no next IFD, then D/1 twice.
const QByteArray kExif300 = Hex(
    "FF E1 00 4A 45 78 69 66 00 00 49 49 2A 00 08 00 00 00 03 00"
    "1A 01 05 00 01 00 00 00 32 00 00 00"
    "1B 01 05 00 01 00 00 00 3A 00 00 00"
    "28 01 03 00 01 00 00 00 02 00 00 00"
    "00 00 00 00"
    "2C 01 00 00 01 00 00 00 2C 01 00 00 01 00 00 00");
const QByteArray kExif72 = Hex(
    "FF E1 00 4A 45 78 69 66 00 00 49 49 2A 00 08 00 00 00 03 00"
    "1A 01 05 00 01 00 00 00 32 00 00 00"
    "1B 01 05 00 01 00 00 00 3A 00 00 00"
    "28 01 03 00 01 00 00 00 02 00 00 00"
    "00 00 00 00"
    "48 00 00 00 01 00 00 00 48 00 00 00 01 00 00 00");

// pHYs chunks worked out from the chunk layout; the CRCs are those of zlib's crc32 over
// type and data.
const QByteArray kPhys300 = Hex("00 00 00 09 70 48 59 73 00 00 2E 23 00 00 2E 23 01 78 A5 3F 76");
const QByteArray kPhys72 = Hex("00 00 00 09 70 48 59 73 00 00 0B 13 00 00 0B 13 01 00 9A 9C 18");

} // namespace filebytes
