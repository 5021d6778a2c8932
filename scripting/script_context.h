#pragma once
// What the window's frame, texture and brush panels offer a script run; filled by the
// window before each run, read by the engine only.
#include "gfx/image.h"

#include <QImage>
#include <QRgb>

#include <vector>

namespace tq {

struct ScriptContext {
    std::vector<QImage> FrameBitmaps;  // the frame panel's frames in order; FRAME #N takes entry N
    QImage CurrentFrameBitmap;         // the chosen frame; null when none
    int FrameMarginSize = 0;           // FRAME without a size
    QRgb FrameMarginColor = 0;         // FRAME (both styles) without a colour
    int TextureStrength = 0;           // TEXTURE without a strength
    float TextureScale = 1.0f;         // TEXTURE without a scale
    SharedPicture BrushAtlas;          // FRAME brushstrokes; nil when none
    std::vector<QImage> TextureBitmaps;  // the texture panel's textures; TEXTURE #N takes entry N
    QImage CurrentTextureBitmap;       // the chosen texture; null when none
};

} // namespace tq
