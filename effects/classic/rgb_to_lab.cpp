/*
 * Takes weighted channel sums, divides them by the white point and passes them through a cube root
 * with a linear toe to get lightness and two opponent axes.
 */
#include "effects/classic/rgb_to_lab.h"

#include <cstdint>
#include <cstring>

namespace tq::classic {

namespace {

float F(float t) {
    // The negated test also sends NaN here, and keeps zero and negatives away from the bit
    // arithmetic.
    if (!(t > 0.008856f)) return 7.787f * t + 0.137931f;
    int32_t bits;
    std::memcpy(&bits, &t, 4);
    // Dividing the bits by 3 roughly divides the exponent by 3; the constant restores its bias,
    // and two Newton steps refine the guess.
    bits = bits / 3 + 709921077;
    float y;
    std::memcpy(&y, &bits, 4);
    for (int k = 0; k < 2; ++k) y = y - (y * y * y - t) / (3 * y * y);
    return y;
}

} // namespace

void RGBToLab(float r, float g, float b, float& l, float& a, float& bb) {
    const float x = (0.4124f * r + 0.3576f * g + 0.1805f * b) / 0.9505f;
    const float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    const float z = (0.0193f * r + 0.1192f * g + 0.9505f * b) / 1.089f;
    const float fx = F(x), fy = F(y), fz = F(z);
    l = 116 * fy - 16;
    a = 500 * (fx - fy);
    bb = 200 * (fy - fz);
}

} // namespace tq::classic
