#pragma once
// The start canvas of the stamp-painting effects (302, 303, 304, 307). A full run,
// and a preview over a kept picture, ask the window (on the main thread) whether to
// erase the background: erased, the painting starts from an empty ground; otherwise
// it starts from the picture shown (or the manual brush's base picture) and the
// strokes are layered over it. Any other preview starts from an empty ground.
#include "gfx/image.h"

#include <QRect>

namespace tq {

enum class EmptyGround {
    // Transparent when the window's source picture has a pixel that is not opaque,
    // else opaque white; a preview without a kept picture starts transparent.
    TransparentOrWhite,
    // Opaque white, over the shape of the window's source picture when that has
    // transparency (its fully transparent pixels stay transparent); a preview
    // without a kept picture starts opaque white.
    WhiteInShape,
};

// Prepares `dest` and returns true when the painting starts from an empty ground
// (DoClear), false when it is layered over the picture. Without a window the ground
// is empty and its kind follows `source` in place of the window's source picture.
bool PrepareStartCanvas(QImage& dest, const SharedPicture& source, bool preview, const QRect& previewRect,
                        EmptyGround ground);


} // namespace tq
