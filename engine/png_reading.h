#pragma once
// A fast reader for the most common kind of PNG file: 8 bits per channel, RGB or
// RGBA, not interlaced, no transparent colour. One thread inflates the pixel data
// while the calling thread undoes the row filters behind it and writes the pixels in
// the program's premultiplied format, so the two halves of the work overlap instead
// of following each other.
//
// The reader takes only perfectly formed files: every chunk's checksum right, the
// chunks where the format puts them, the stream ending exactly with the last row,
// nothing after the end chunk. Anything else (another kind of PNG, damage of any
// sort) gives a null image, and the caller reads the file with the general reader,
// which decides what to make of it. The resolution, offset, texts and colour space
// are those the general reader gives: its own reader reads them from the file's
// chunks around a one-pixel stand-in for the picture data.
#include <QImage>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace tq {

// The picture of the PNG file at `path` in the premultiplied format (large-block
// memory); null when the file is not of the kind read here or not perfectly formed.
QImage ReadPlainPng(const QString& path);
// The same from a file's bytes.
QImage ReadPlainPng(const uint8_t* data, size_t size);

// The text a PNG file may carry into the picture, in bytes of text chunks (tEXt, zTXt,
// iTXt) together: a file may hold any amount, and the general reader would keep it all
// (an 8 x 8 picture with 50 MB of text took minutes and most of a gigabyte). The chunks
// past this amount are skipped; the picture is read as if they were not there.
constexpr qint64 kMaxPngTextBytes = qint64(1) << 20;

// True when the PNG file at `path` holds more text than kMaxPngTextBytes (only the
// chunk headers are read). False for any other file.
bool PngTextsOverLimit(const QString& path);
// The file's bytes without the text chunks past kMaxPngTextBytes; empty when it
// cannot be read or is not a PNG file whose chunks can be walked.
QByteArray PngWithTextsCapped(const QString& path);

// Undoes one row's filter (0 none, 1 sub, 2 up, 3 average, 4 Paeth): the `n` bytes
// of `filtered`, `bpp` bytes a pixel (3 or 4), against the unfiltered row above
// (`prev`, zeros for the first row) into `out`. `filtered`, `prev` and `out` have 4
// bytes to spare after their `n`. False for a filter number above 4.
bool UnfilterPngRow(int filter, const uint8_t* filtered, const uint8_t* prev, int n, int bpp, uint8_t* out);

} // namespace tq
