#pragma once
// One-step photograph enhancement and two small picture measures.
#include "gfx/image.h"

#include <functional>

namespace tq {

// An enhanced copy of the picture: blue flat areas (skies) smoothed, the tonal range
// stretched and shaped by a curve from the picture's own luminance histogram,
// saturation lifted in the mid tones, local contrast added. A pure function of the
// picture. Returns `source` itself when it is nil or empty or when no output
// surface can be made.
SharedPicture AutoEnhanceImage(const SharedPicture& source);

// Sum of the squared red, green and blue differences of the stored bytes over every
// 10th row and column (0, 10, 20, ...). 0 when either picture is nil or the sizes
// differ.
double ImageDistance(const SharedPicture& a, const SharedPicture& b);

// True when some pixel has an alpha of 11 or more; false for nil or a null image.
bool HasVisiblePixels(const QImage* pixmap);

// The colour pop's copy-back: when `popOutput` is given, clears `destination` to
// transparent and copies the pop's pixels into it at (0, 0) (nearest neighbour, no
// scaling); then, in any case, calls `redrawCanvas` when it is set. The caller runs
// it on the main thread.
void CopyBackColourPop(const QImage* popOutput, QImage& destination, const std::function<void()>& redrawCanvas);

} // namespace tq
