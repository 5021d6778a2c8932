#pragma once
// Effect 406, Palette transfer: the picture recoloured with the palette of a
// reference picture (the window's choice, else the built-in one).
#include "effects/photolab/palette_transfer_table.h"
#include "gfx/image.h"

namespace tq {

// The byte triples of the picture's pixels with alpha of at least 128, measured on a
// copy whose longer side is at most 200 pixels; cached per slot (0: the measured
// picture, 1: the reference) and picture id. Empty when nothing can be read.
PixelSample SamplePictureRGB(const SharedPicture& picture, int slot);

// The built-in reference picture, its longer side at most 512 pixels; nil when it
// cannot be decoded.
SharedPicture BuiltInPaletteReference();

// Times a transfer table was built since the process started (tests: cache hits).
int PaletteTableBuilds();

// Forgets the cached samples and table (tests).
void ClearPaletteTransferCaches();

} // namespace tq
