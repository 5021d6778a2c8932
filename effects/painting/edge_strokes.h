#pragma once
// Dark pen-like strokes laid along the edges of a picture, and their multiply (or
// darken / overlay) over a painting.
#include "gfx/image.h"

#include <QImage>

namespace tq {

// Draws the stroke layer of `source` into `target` (the source's size): opaque white
// with strokes for an opaque picture, transparent with opaque strokes otherwise.
// Threshold <= 0 becomes 24, darkness is clamped to 0..255, length <= 0 becomes 60.
void RenderEdgeStrokes(const SharedPicture& source, QImage& target, int threshold, int darkness, int length);

// Lays the stroke layer of `source` over `dest` with opacity strength / 100: mode 1
// darken, 2 overlay, anything else multiply.
void EdgeStrokeOverlay(const SharedPicture& source, QImage& dest, int threshold, int darkness, int length, int mode,
                       int strength);

} // namespace tq
