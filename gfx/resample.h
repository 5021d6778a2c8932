#pragma once
// Resampling: scaling pictures and drawing a picture under an affine transform.
#include <QImage>
#include <QTransform>

#include <vector>

namespace tq {

enum class ResampleFilter {
    Nearest,
    Bilinear,
    Mitchell,    // cubic, B = C = 1/3
    CatmullRom,  // cubic, B = 0, C = 1/2
};

// Cubic filter weight at distance x (Mitchell-Netravali family).
float CubicWeight(float x, float B, float C);

// The taps ResizeImage uses along one axis of srcLen cells scaled to dstLen: output
// cell i sums count[i] source cells from start[i] on, with the normalised weights at
// weights[offset[i]...] in that order.
struct ResampleTaps {
    std::vector<int> start;
    std::vector<int> count;
    std::vector<float> weights;
    std::vector<int> offset;
};
ResampleTaps ResampleAxisTaps(int srcLen, int dstLen, ResampleFilter filter);

// Scales a premultiplied picture to width x height (aspect not kept). Downscaling
// widens the filter so that every source pixel contributes. Edges clamp. The result
// is valid premultiplied; a null image for non-positive sizes.
QImage ResizeImage(const QImage& src, int width, int height, ResampleFilter filter);

// Draws `src` onto `dst` (both premultiplied) with source-over, mapping source
// coordinates through `srcToDst`. Samples with the filter (clamped inside the
// picture); with `antialias` the picture's outline gets fractional coverage,
// otherwise a pixel is covered when its centre is. `opacity` scales the picture.
void DrawImageTransformed(QImage& dst, const QImage& src, const QTransform& srcToDst,
                          ResampleFilter filter, float opacity = 1.0f, bool antialias = true);

} // namespace tq
