#pragma once
// The round brush tip: a white disc on transparent, solid out to a given share of its
// radius and fading linearly to nothing at the rim.
#include <QImage>

namespace tq {

// A square image of side (size rounded, halves to even) + 2 (at least 2) holding an
// anti-aliased disc of diameter `size` at its centre, opaque white out to `solidTo`
// (0..1) of the radius; `hard` makes the whole disc opaque. Null when the memory
// cannot be had.
QImage MakeRoundDab(float size, float solidTo, bool hard);

// The manual brush's tip: hard at softness 0.01 or less and when erasing, else
// solid out to 1 - softness of the radius.
QImage MakeBrushStamp(float size, float softness, bool eraser);

} // namespace tq
