#pragma once
// A new eraser stroke beside an area erased before: the band of earlier erased pixels
// next to the stroke is filled again together with it, so the two fills meet without
// a seam.
#include "gfx/image.h"

#include <QRect>

namespace tq {

// merged := stroke, or a copy of stroke with the earlier erased pixels within twice
// the band width F = clamp(HoleWidth * 3/2 + 8, 16, 96) of it painted opaque white,
// and bounds grown over them. When more than four fifths of the stroke lies on
// earlier erased pixels, merged and bounds stay and extraWidth is the hole width of
// stroke and band together. `content` limits every read.
void ExtendStrokeOverErased(SharedPicture& merged, const SharedPicture& stroke, const SharedPicture& excluded,
                            const QRect& content, QRect& bounds, int& extraWidth);

} // namespace tq
