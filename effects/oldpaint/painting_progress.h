#pragma once
// What a painter's progress call shows once its canvas is in `dest`: a preview's
// picture with the percentage, or, in a full run, the progress bar and a copy of the
// picture queued to the window and never waited for (the painter goes on at once).
#include <QImage>

#include <cstdint>

namespace tq {

// `percent` 0 or below shows as 1.
void ShowPaintingProgress(QImage& dest, int32_t percent, bool preview);

} // namespace tq
