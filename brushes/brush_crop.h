#pragma once
// Where a brushed effect runs: the painted bounds of a mask and the crop around them.
// Two pictures take part: the base (the result the user paints on, the mask's size)
// and the source (the picture effects read), placed centred on the base.
#include "gfx/image.h"

#include <QPoint>
#include <QRect>
#include <QRectF>

namespace tq {

// The source's top-left inside the base: half the size difference, truncated toward
// zero (negative when the source is larger).
QPoint SourceOffsetIn(QSize base, QSize source);
// The part of the base the source covers; only this part can be brushed.
QRect CoveredArea(QSize base, QSize source);

// (min x, min y, max x + 1, max y + 1) of the pixels with a non-zero alpha; an empty
// rectangle at the origin when none is painted or the mask is nil.
QRectF MaskBoundsOf(const SharedPicture& mask);

struct BrushCrop {
    QRect baseCrop;    // in base pixels
    QRect sourceCrop;  // the same pixels in source pixels
};

// The crop for painted bounds `maskBounds` (base pixels): the bounds inside the
// covered area, grown by 1 % of the source plus 4 pixels, at least 128 x 128 where
// the covered area allows. False when nothing of the bounds is covered.
bool BrushCropRect(QSize base, QSize source, const QRectF& maskBounds, BrushCrop& crop);

} // namespace tq
