#pragma once
// The colour layer of the last Cartoon preview, kept for the next preview of the same
// picture: the smoothing depends on the picture and the smoothing slider alone, so
// moving any other slider reuses it. One picture is kept; a preview of another
// picture (or another crop) replaces it.
#include "gfx/image.h"

#include <QImage>

namespace tq {

// The smoothed colour layer kept for `source` (same pixels) and `smoothing` (P1), or a
// null picture.
QImage FindCartoonSmoothing(const SharedPicture& source, int smoothing);
// Keeps `smoothed` for `source` and `smoothing`, in place of what was kept.
void KeepCartoonSmoothing(const SharedPicture& source, int smoothing, const QImage& smoothed);
void ClearCartoonSmoothing();

} // namespace tq
