#pragma once
// Blend modes that QPainter lacks, a colour matrix and a 3x3 convolution.
#include <QImage>
#include <QPoint>
#include <array>
#include <cstdint>
#include <vector>

namespace tq {

enum class BlendMode {
    Hue,         // hue of the source, saturation and luminosity of the destination
    Saturation,  // saturation of the source
    Color,       // hue and saturation of the source, luminosity of the destination
    Luminosity,  // luminosity of the source
    Modulate,    // every channel multiplied, alpha included
};

// Draws `src` at `at` onto `dst` with the blend mode (W3C compositing formulas on
// premultiplied pixels: (1 - Sa) D + (1 - Da) S + Sa Da B(s, d)); `opacity` scales
// the source first. Both pictures must be premultiplied ARGB32.
void BlendImage(QImage& dst, const QImage& src, QPoint at, BlendMode mode, float opacity = 1.0f);

// The same over `count` pixels of one row: `src` onto `dst`.
void BlendRow(uint32_t* dst, const uint32_t* src, int count, BlendMode mode, float opacity = 1.0f);

// Applies a 4x5 colour matrix (rows R, G, B, A; columns R, G, B, A, translate with
// the translate in 0..1 units) to the un-premultiplied colour of every pixel.
void ApplyColorMatrix(QImage& image, const std::array<float, 20>& m);

// The same matrix over `count` premultiplied pixels of one row (`in` may be `out`).
void ColorMatrixRow(const uint32_t* in, uint32_t* out, int count, const std::array<float, 20>& m);

// 3x3 convolution of the premultiplied channels with clamped edges:
// out = gain * sum(k * p) + bias * 255. With convolveAlpha false, alpha is kept and
// the colour is convolved un-premultiplied.
QImage Convolve3x3(const QImage& src, const std::array<float, 9>& kernel, float gain = 1.0f,
                   float bias = 0.0f, bool convolveAlpha = true);

// One output row of that convolution with alpha convolved: rows[0..2] are the source
// rows above, at and below it (edge rows repeated by the caller), each `w` pixels.
// `scratch` is working memory the caller may keep between rows.
void Convolve3x3AlphaRow(const uint32_t* const rows[3], uint32_t* out, int w, const std::array<float, 9>& kernel,
                         float gain, float bias, std::vector<float>& scratch);

} // namespace tq
