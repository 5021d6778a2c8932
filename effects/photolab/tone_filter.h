#pragma once
// The tone chain shared by the adjustments and the LUT effects: one colour matrix
// (contrast about mid grey, luminosity offset, saturation), then either a Gaussian
// blur or a 3x3 sharpening convolution.
#include "gfx/blur.h"

#include <QImage>
#include <array>

namespace tq {

struct ToneSettings {
    float luminosity = 0;  // offset added to R, G, B (0..1 units)
    float contrast = 1;    // 1 is neutral
    float saturation = 1;  // 1 is neutral
    float blurSigma = 0;   // > 0: blur
    float sharpen = 0;     // > 0 (and no blur): sharpen with this amount
};

// The 4x5 row-major colour matrix (rows R, G, B, A; fifth column an offset in 0..1).
std::array<float, 20> ToneMatrix(const ToneSettings& s);

// True for the matrix that leaves every pixel as it is (the chain then skips it).
bool IsIdentityToneMatrix(const std::array<float, 20>& m);

// `src` through the matrix, then the blur (edges as given) or the sharpening
// (clamped edges, alpha convolved too). A neutral matrix is skipped. A `src` handed
// over whole (moved in, unshared) is worked on in place.
QImage ApplyToneFilter(QImage src, const ToneSettings& s, BlurEdge blurEdge);

} // namespace tq
