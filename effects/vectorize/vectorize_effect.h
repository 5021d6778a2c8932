#pragma once
// Vectorize: the picture as flat-coloured regions whose outlines are lines and cubic
// curves; a full run leaves them as the pending vector result.
#include "gfx/image.h"

#include <QImage>

namespace tq {

// P1 "number of colors", P2 "smoothing", P3 "minimum detail size", P4 "contour
// simplification", P5 "curvature".
void Vectorize(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);

} // namespace tq
