#pragma once
// Small image-analysis routines on a row-major w x h grid, used by the merge of the
// neural result: Gaussian blur, maximum filter, square dilation, chamfer distance
// with nearest-seed tracking, 8-connected labelling, texture energy and a Sobel
// gradient of luminance. Samples beyond the grid repeat the edge (blur, Sobel) or
// are left out (maximum, dilation).
#include <cstdint>
#include <vector>

namespace tq {

using FloatPlane = std::vector<float>;
using MaskPlane = std::vector<uint8_t>;

// Separable Gaussian blur with radius ceil(3 s), weights exp(-i^2 / (2 s^2))
// normalised to sum 1; horizontal pass, then vertical pass on its output.
FloatPlane GaussBlurPlane(const FloatPlane& plane, int w, int h, float sigma);

// Maximum over the (2r+1) x (2r+1) square, clipped at the edges.
FloatPlane MaxFilterPlane(const FloatPlane& plane, int w, int h, int r);

// 1 where any non-zero mask pixel lies in the (2r+1) x (2r+1) square.
MaskPlane DilateMask(const MaskPlane& mask, int w, int h, int r);

// Two-pass chamfer distance (1 straight, 1.4142 diagonal) to the nearest non-zero
// pixel and that pixel's index; pixels no seed reaches keep 1e9 and -1.
void DistanceToMask(const MaskPlane& mask, int w, int h, FloatPlane& dist, std::vector<int>& nearest);

// Labels 1..count of the 8-connected components of the non-zero pixels, numbered in
// raster order of their first pixel; 0 elsewhere. Returns the count.
int LabelComponents(const MaskPlane& mask, int w, int h, std::vector<int>& labels);

// Per pixel the largest over the channels of |plane - blur(plane, 2)|, blurred with 1.5.
FloatPlane TextureEnergy(const FloatPlane& red, const FloatPlane& green, const FloatPlane& blue, int w, int h);

// Sobel gradient of luminance 0.299 R + 0.587 G + 0.114 B blurred with 1.2:
// magnitude sqrt(gx^2 + gy^2) / 4, gx (right minus left), gy (below minus above).
struct SobelPlanes {
    FloatPlane magnitude, gx, gy;
};
SobelPlanes SobelLuma(const FloatPlane& red, const FloatPlane& green, const FloatPlane& blue, int w, int h);

} // namespace tq
