#pragma once
// Print resolution records in saved pictures. The picture encoders write the DPI only
// in their own header fields (JFIF density, pHYs), which many programs ignore, so a
// saved JPEG also gets an Exif APP1 segment with XResolution, YResolution and
// ResolutionUnit (inches), and a saved PNG exactly one pHYs chunk (pixels per metre)
// right after IHDR.
//
// The byte routines take a file's contents in memory and accept any bytes, damaged or
// hostile ones included; the file routines read a file whole and replace it only once
// the rewritten contents are completely written.
#include "workspace/file_replacing.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

namespace tq {

// The DPI range the records hold (the setting's range); other values are clamped.
inline constexpr int kMinRecordDpi = 10;
inline constexpr int kMaxRecordDpi = 4800;

// DPI × 39.3700787 in extended precision, rounded to the nearest integer with halves
// to even: 72 → 2835, 96 → 3780, 300 → 11811.
uint32_t DpiToPixelsPerMetre(int dpi);

// CRC-32 of the PNG format (reflected polynomial 0xEDB88320, initial value and final
// complement 0xFFFFFFFF).
uint32_t PngChunkCrc32(QByteArrayView bytes);

// The 76-byte Exif APP1 segment (marker included) holding `dpi` as X and Y resolution.
QByteArray JpegDpiSegment(int dpi);
// The 21-byte pHYs chunk (length, type, data, CRC) holding `dpi` in pixels per metre.
QByteArray PngDpiChunk(int dpi);

// A JPEG's bytes with the Exif resolution segment put in: right after the first APP0
// segment, or, without APP0, before the first marker that is neither APP0 nor APP1.
// Earlier Exif APP1 segments are dropped (so a second call replaces the record), other
// APP1 segments (XMP) stay, and everything from the first other marker on is copied
// unchanged. A file that ends inside a segment is copied as far as its bytes go; one
// that ends before any place for the record comes back unchanged (an older record is
// never dropped without the new one).
// Empty (keep the file as it is) when the bytes do not begin with FF D8, or when an
// APP1 segment's length is below 8 or an APP0 segment's below 2.
std::optional<QByteArray> JpegWithDpiRecord(QByteArrayView jpeg, int dpi);

// A PNG's bytes with the pHYs chunk right after the first chunk (IHDR); any other
// pHYs chunk is dropped, so the result holds exactly one. The signature is not
// checked. Throws Exception("Stream read error") when the bytes are shorter than the
// signature and the whole first chunk. Chunks after a damaged length are copied as
// they are.
QByteArray PngWithDpiRecord(QByteArrayView png, int dpi);

// Puts the Exif resolution record into the JPEG file `fileName`. A missing file, one
// that is not a JPEG or one the rewrite refuses (above) is left alone. Read and
// replacement failures throw Exception(fileName) and leave the file unchanged.
void SetJPEGDPI(const QString& fileName, int dpi, const FileContentWriter& writer = {});

// Puts the pHYs record into the PNG file `fileName`. Throws Exception(fileName) when
// it cannot be read or replaced, and "Stream read error" when it is too short; the
// file is then unchanged.
void InsertPngDPI(const QString& fileName, int dpi, const FileContentWriter& writer = {});

} // namespace tq
