#pragma once
// Routines the painting effects share: a byte clamp, the grey brush tips, a
// sharpening pass, a colour finish (vibrance, saturation, contrast), a region copy
// into a bitmap, the orientation of a brush tip and the capped processor count.
// None keeps state between calls.
#include "gfx/image.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

namespace tq {

uint8_t ClampToByte(int value);

// One alpha byte per pixel, row-major, of `image` when it has a size; otherwise of
// the repository's bristle tip named `name` ("PaintBrushSim.png", "PaintBrushSim2.png",
// "PaintBrushSim3.png"); otherwise the built-in 32 x 32 soft round tip. Any thread.
void LoadBrushAlpha(const SharedPicture& image, std::vector<uint8_t>& alpha, int& w, int& h, const QString& name);

// Redraws `image` (a copy of the surface when nil) into `surface` through the 3 x 3
// sharpening kernel 0,-k,0 / -k,1+4k,-k / 0,-k,0 with k = amount / 100 (amount
// clamped to 0..100). Colours are convolved un-premultiplied with clamped edges; each
// pixel keeps its alpha. Nothing happens for a null surface.
void SharpenImage(const SharedPicture& image, QImage* surface, int amount);

// Raises vibrance, saturation and contrast of `image` (blended in by `amount`
// percent, skin hues held back by `skinProtect` percent) and writes the result into
// `dest`, replacing its content, then asks the main window's canvas to repaint. Waits
// at the pause gate once per row. Dest is left alone when the picture is empty or
// the memory cannot be had.
void VibrancePop(const SharedPicture& image, QImage& dest, int vibrance, int saturation, int contrast,
                 int skinProtect, int amount, bool preview);

// Copies the part of `image` at (x, y) with the bitmap's size (clipped to the
// picture) into the bitmap's top-left corner; the rest of the bitmap is kept.
void CopyImageRegionToBitmap(const SharedPicture& image, QImage& bitmap, int x, int y);

// Orientation in radians of the alpha mass of a brush tip (0 for nil or empty).
float AlphaPrincipalAngle(const SharedPicture& image);

// The processor count, or the user's thread limit when one is set below it.
int LimitedCPUCount();

} // namespace tq
