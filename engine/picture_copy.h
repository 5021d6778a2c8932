#pragma once
// Copies of pictures for the engine to write into or hand on. QImage reports memory
// that cannot be had only by a null result; these functions check for it, so a run
// fails with a message instead of carrying a nil picture on.
#include "gfx/image.h"

#include <QImage>
#include <QRect>

namespace tq {

// A detached copy of `image` (of `rect` when given, clipped) in the picture format;
// a null image when the memory cannot be had.
QImage TryCopyPicture(const QImage& image, const QRect& rect = QRect());
// The same, throwing std::bad_alloc when the memory cannot be had (a null image or
// an empty part still gives a null image).
QImage CopyPicture(const QImage& image, const QRect& rect = QRect());
// A copy of the pixels of `rect` (the whole image when null) alone, without the
// resolution, text or colour space, in picture format in the large-block allocator's
// memory: a large copy is faulted in by huge pages instead of 4 KiB at a time. For
// pictures handed on for display. Null as TryCopyPicture.
QImage TryCopyPixels(const QImage& image, const QRect& rect = QRect());
// A new picture-format image of the given size (contents undefined), or std::bad_alloc.
QImage NewPicture(int width, int height);

// Tests: the next `count` copies and new pictures fail as if memory ran out (0 ends it).
void FailPictureCopiesForTesting(int count);

} // namespace tq
