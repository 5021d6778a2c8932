#pragma once
// Stateless picture tools: lossless quarter turns, turns by any angle, the output
// size of a turn, and resizing to an exact size. Angles are in degrees, positive
// clockwise on the screen (y axis down). Every function may run on any thread.
#include "gfx/image.h"
#include "gfx/rotated_size.h"  // the size of RotateImageFine's result

#include <QSize>

namespace tq {

// The picture turned by exactly 90 degrees (a pixel transposition, W x H becomes
// H x W). Nil for a nil or empty picture.
SharedPicture RotateImageQuarter(const SharedPicture& image, bool clockwise);

// The picture turned about its centre by `angleDeg` onto a transparent surface of
// the size `RotatedSize` gives, anti-aliased, with Mitchell cubic sampling (nearest
// neighbour when `fast`). The same picture object when |angle| < 0.001 degrees or
// the angle is not finite; nil for nil.
SharedPicture RotateImageFine(const SharedPicture& image, float angleDeg, bool crop);
SharedPicture RotateImageFine(const SharedPicture& image, float angleDeg, bool fast, bool crop);

// The picture scaled to exactly width x height (proportions not kept) with Mitchell
// cubic sampling. Nil for a nil picture or a size that is not positive.
SharedPicture ResizedImage(const SharedPicture& image, int width, int height);

} // namespace tq
