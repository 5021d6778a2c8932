#pragma once
// One finished manual-brush stroke in eraser mode, away from the window: the smart
// eraser on the result picture and, when the source is another picture of the same
// size, on the source too (the two passes share the progress bar, half each).
#include "gfx/image.h"

#include <QRectF>

#include <functional>

namespace tq {

struct EraseStrokeInput {
    SharedPicture base, source, mask;  // the mask has the base's size
    QRectF maskBounds;
    // The parts erased before, of each picture (nil: none or no longer valid).
    SharedPicture excluded, sourceExcluded;
    // The percentage to show (0..100 over both passes); may raise to cancel.
    std::function<void(int percent)> progress;
};

struct EraseStrokeResult {
    SharedPicture picture, excluded;  // `base` itself when nothing was erased
    SharedPicture source, sourceExcluded;  // nil when the source stays
};

// The stroke's bounds with each edge rounded to the nearest pixel (ties to even).
QRect RoundedStrokeBounds(const QRectF& bounds);

// Raises what the smart eraser raises and what `progress` raises.
EraseStrokeResult RunEraseStroke(const EraseStrokeInput& in);

} // namespace tq
