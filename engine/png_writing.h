#pragma once
// A PNG writer for large pictures that compresses row bands side by side. The file
// is an ordinary 8-bit PNG (RGB when every pixel is opaque, else RGBA) with the usual
// encoder settings: every row takes the filter (of all five) with the smallest sum of
// absolute differences, and the pixel data is one zlib stream at level 6 (each band
// continues from the previous band's last 32 KiB, as one pass would). The pixels read
// back are those Qt's own PNG writer stores.
#include <QImage>
#include <QIODevice>

#include <cstdint>

namespace tq {

// True when `image` can be written here: premultiplied or plain ARGB32 with no text
// records (those go to Qt's writer) and no colour space or one with an ICC profile.
bool BandedPngWritable(const QImage& image);

// Writes `image` (BandedPngWritable) to `out`, with a pHYs record of the image's dots
// per metre when it has them and an iCCP record of its colour space, as Qt's writer
// makes it, when it has one. False when a write fails.
bool WriteBandedPng(const QImage& image, QIODevice& out);

// Filters one row of `n` bytes of `bpp`-byte pixels against the row above (`prev`,
// zeros for the first row) with the filter of the smallest sum of absolute
// differences (the first of equal ones); writes the filter byte and the filtered
// bytes to `out` (n + 1 bytes).
void FilterPngRow(const uint8_t* row, const uint8_t* prev, int n, int bpp, uint8_t* out);

} // namespace tq
