#pragma once
// Kept pictures (the picture an effect's strokes are multiplied onto) and the
// picture-area registry (where a framed picture lies inside its framed image).
#include "gfx/image.h"

#include <QPoint>
#include <QRect>

namespace tq {

bool EffectKeepsPicture(int effectNumber);
// Main thread.
bool PreviewKeepsPicture(bool preview);
// Main thread: the current picture, or in a preview its part under `rect`. Throws
// std::bad_alloc when the part cannot be copied.
SharedPicture CurrentPictureFor(bool preview, const QRect& rect);
// Worker: the picture to multiply the effect's output onto, or nil. Throws
// std::bad_alloc when the part under a preview crop cannot be copied.
SharedPicture KeptPictureFor(int effectNumber, bool preview);
// White, the kept picture, then the destination's content multiplied over it.
// Throws std::bad_alloc, leaving `dest` unchanged, when the memory cannot be had.
void MultiplyKeptPicture(const SharedPicture& kept, QImage& dest);

// The picture the manual brush's tile renderer draws over, and the crop's offset in
// it. Both belong to the calling thread's run, so a preview on another thread never
// sees them.
SharedPicture BrushBasePicture();
QPoint BrushBaseOffset();
void SetBrushBasePicture(const SharedPicture& picture, QPoint offset);

// Registry of at most 64 pictures; entries hold their picture weakly.
void KeepPicture(const SharedPicture& image, const QRect& rect);
QRect KeptRectFor(const SharedPicture& image);
void ClearPictureAreas();

} // namespace tq
