#pragma once
// The gallery magnifier's pixel work, without widgets: which part of the picture the
// round lens shows, and the glass distortion (barrel magnification with colour
// fringes towards the rim) applied to that part.
#include "gfx/image.h"

#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <vector>

namespace tq {

// The part of a picture shown in a lens of `lensSize` (device units) with the pointer
// at `magnify` (each coordinate 0..1 across the thumbnail). The window is the lens
// size divided by `scale` = max(1, lens width / picture width, lens height / picture
// height), centred on the pointed picture point and kept inside the picture; at scale
// 1 its origin is on whole pixels.
struct LensWindow {
    QRectF source;       // in picture pixels
    double scale = 1.0;  // lens units per picture pixel
};
LensWindow LensSourceWindow(int pictureWidth, int pictureHeight, QPointF magnify, QSizeF lensSize);

// Bilinear sample of premultiplied words (row-major, width x height) at (x, y), with
// 8-bit weights: coordinates are clamped into the picture, the weights are
// round(fraction * 256) and each byte is the weighted sum shifted right by 16.
uint32_t LensSample(const uint32_t* pixels, int width, int height, float x, float y);

// The distortion of a width x height buffer. `visibleRadiusSq` is the squared radius,
// in units of the buffer's size, outside which output pixels are transparent.
struct LensPass {
    const uint32_t* src = nullptr;
    uint32_t* dst = nullptr;
    int width = 0, height = 0;
    float visibleRadiusSq = 0.25f;
};
// The squared visible radius for a lens of radius `radius` drawn in `lensSize`.
float LensVisibleRadiusSq(double radius, QSizeF lensSize);
// Output row y: with u, v the pixel's offset from the middle in buffer units and r²
// = u² + v², the sample is taken at factor k = 0.75 + 0.5 r² (the middle is magnified
// by 4/3); where the fringe f = 0.025 k r² moves a sample by a quarter pixel or more,
// red comes from factor k + f and blue from k - f, each at most the pixel's alpha.
void GalleryLensRow(const LensPass& pass, int y);
// Every row, in parallel on the thread pool.
void RunLensPass(const LensPass& pass);

} // namespace tq
