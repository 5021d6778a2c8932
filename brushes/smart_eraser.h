#pragma once
// The smart eraser: removes what the user painted over in eraser mode and fills the
// painted region from its surroundings. It works on a rectangle around the stroke
// only (at most 6,000,000 pixels unless the stroke itself needs more), asks the
// optional neural back end for a first result, closes thin strokes with the
// structure pass when there is none, fills with the patch fill and, with a neural
// result, merges it in. The erased-area mask it returns (8-bit alpha, 255 =
// synthetic) goes back in with the next stroke, so synthetic pixels never serve as
// donors and a stroke beside an earlier erased area fills both together.
#include "brushes/fill_records.h"
#include "gfx/image.h"

#include <QRect>

namespace tq {

// Working rectangles of one call, for looking at them.
struct SmartEraseReport {
    QRect content, strokeRect, minimumRect, workRect;
    int t = 0, d = 0, extraWidth = 0, margin = 0;
    int movedPixels = 0;  // pixels the structure pass moved or inserted
    bool vertical = false, structurePass = false, neural = false;
};

// result := the picture with the stroke's pixels (alpha 32 and up) filled, or `image`
// itself when nothing was erased; newExcluded := the updated erased-area mask, or
// `excluded` itself then. `bounds` is the stroke's bounding rectangle in picture
// pixels. Throws std::invalid_argument "Smart eraser donor mask size does not match
// the image." when `excluded` has another size than `image` (before reading
// anything), tq::Exception "the parts erased before could not be read", the patch
// fill's "nothing left around the stroke to fill it from", and whatever `progress`
// throws to cancel; every other problem returns the inputs unchanged.
SharedPicture SmartErase(const SharedPicture& image, const SharedPicture& stroke, const SharedPicture& excluded,
                         const QRect& bounds, SharedPicture& newExcluded, const FillProgress& progress,
                         SmartEraseReport* report = nullptr);

// Over the whole 8 x 8 cells of r counted from its top-left corner, the number that
// hold no stroke pixel (alpha above 31) and no earlier erased pixel (alpha not 0);
// 33554431 when either picture cannot be read there.
int CleanDonorCells(const QRect& r, const SharedPicture& stroke, const SharedPicture& excluded);

} // namespace tq
