#pragma once
// Separable Gaussian blur. Sigma is the Gaussian's standard deviation in pixels.
// Small sigmas (< 2) use an exact kernel of radius ceil(3 sigma); larger ones three
// successive box blurs whose summed variance is exactly sigma^2 (constant cost per
// pixel, any sigma).
#include <QImage>
#include <vector>

namespace tq {

enum class BlurEdge {
    Clamp,        // pixels beyond the border repeat the edge pixel
    Transparent,  // pixels beyond the border are transparent (zero)
};

// Blurs a premultiplied BGRA picture; the result is premultiplied and valid (no
// channel above alpha). Rows and columns run in parallel. A sigma <= 0 leaves that
// direction untouched.
QImage GaussianBlur(const QImage& src, float sigmaX, float sigmaY, BlurEdge edge = BlurEdge::Clamp);

// Blurs a single-channel float plane (row-major, width * height) in place.
void GaussianBlurPlane(std::vector<float>& plane, int width, int height, float sigma,
                       BlurEdge edge = BlurEdge::Clamp);
// The same from `src` into `dst` (both width * height; they may be the same plane),
// for planes held in other memory than a std::vector. A sigma <= 0 copies.
void GaussianBlurPlane(const float* src, float* dst, int width, int height, float sigma,
                       BlurEdge edge = BlurEdge::Clamp);
// In place over width * height floats at `plane` (memory of any origin).
void GaussianBlurPlane(float* plane, int width, int height, float sigma, BlurEdge edge = BlurEdge::Clamp);

// One of the three boxes: 2 * radius + 1 taps of weight 1 and one tap of weight
// endWeight (0..1) at each end; exposed for tests.
struct BoxShape {
    int radius;
    double endWeight;
};
BoxShape BoxShapeForSigma(float sigma);

} // namespace tq
