#pragma once
// Moving rectangles of pictures in and out of the smart eraser's arrays: reading a
// rectangle as pixel words or as alpha bytes, transposing a block, pasting a block
// into a larger array.
#include "brushes/fill_records.h"

#include <QImage>
#include <QRect>

namespace tq {

// The w x h pixels of rectangle r of `picture` as premultiplied BGRA words; false
// (and empty) when the picture is null or r does not lie inside it. w and h are r's
// width and height.
bool ReadCrop(PixelWords& pixels, const QImage* picture, const QRect& r, int w, int h);

// The alpha bytes of rectangle r of `picture` (any format; an 8-bit alpha picture
// gives its bytes); false (and empty) when the picture is null or r is empty or does
// not lie inside it.
bool ReadAlphaCrop(BytePlane& alpha, const QImage* picture, const QRect& r);

// A new h x w array in which element (x, y) of the w x h source sits at (y, x).
PixelWords TransposePixels(const PixelWords& source, int w, int h);
BytePlane TransposeBytes(const BytePlane& source, int w, int h);

// Copies a Width(r) x Height(r) block into a row-major array of `targetWidth` at r.
void PastePixels(PixelWords& target, int targetWidth, const QRect& r, const PixelWords& block);
void PasteBytes(BytePlane& target, int targetWidth, const QRect& r, const BytePlane& block);

} // namespace tq
