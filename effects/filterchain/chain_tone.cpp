/*
 * Grades each pixel on its own by converting it to L*a*b*, adjusting it there and converting it
 * back in place. ChainToLab goes from sRGB through linear light and XYZ to Lab, and ChainFromLab
 * retraces those steps in reverse. The constants of the two directions belong together: changing
 * one side alone would tint even ungraded pixels.
 */
#include "effects/filterchain/chain_tone.h"

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

// XYZ of the D65 white; dividing by it makes neutral greys come out with a* and b* near 0.
constexpr double kWhiteX = 0.95047, kWhiteY = 1.0, kWhiteZ = 1.08883;

double Decode(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double Encode(double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055; }
// Near black a straight line replaces the cube root, whose slope grows without bound at 0. LabInv
// switches at 0.206893, the cube root of 0.008856, so both functions change branch at the same
// colour.
double LabF(double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; }
double LabInv(double t) { return t > 0.206893 ? t * t * t : (t - 16.0 / 116.0) / 7.787; }

} // namespace

void ChainToLab(const float* bgr, double& l, double& a, double& b) {
    const double r = Decode(std::clamp<double>(bgr[2], 0.0, 1.0));
    const double g = Decode(std::clamp<double>(bgr[1], 0.0, 1.0));
    const double bl = Decode(std::clamp<double>(bgr[0], 0.0, 1.0));
    const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * bl;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * bl;
    const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * bl;
    const double fx = LabF(x / kWhiteX), fy = LabF(y / kWhiteY), fz = LabF(z / kWhiteZ);
    l = 116.0 * fy - 16.0;
    a = 500.0 * (fx - fy);
    b = 200.0 * (fy - fz);
}

void ChainFromLab(double l, double a, double b, float* bgr) {
    const double fy = (l + 16.0) / 116.0, fx = fy + a / 500.0, fz = fy - b / 200.0;
    const double x = kWhiteX * LabInv(fx), y = kWhiteY * LabInv(fy), z = kWhiteZ * LabInv(fz);
    // Lab values moved by the grading can fall outside the sRGB gamut, giving linear values below
    // 0 or above 1; each channel is cut on its own.
    const double r = std::clamp(3.2404542 * x - 1.5371385 * y - 0.4985314 * z, 0.0, 1.0);
    const double g = std::clamp(-0.9692660 * x + 1.8760108 * y + 0.0415560 * z, 0.0, 1.0);
    const double bl = std::clamp(0.0556434 * x - 0.2040259 * y + 1.0572252 * z, 0.0, 1.0);
    bgr[2] = static_cast<float>(std::clamp(Encode(r), 0.0, 1.0));
    bgr[1] = static_cast<float>(std::clamp(Encode(g), 0.0, 1.0));
    bgr[0] = static_cast<float>(std::clamp(Encode(bl), 0.0, 1.0));
}

void ChainTone(std::vector<float>& plane, int32_t w, int32_t h, const ChainParams& params, bool illustration,
               ChainRows& rows) {
    rows.Run(h, [&](int32_t y) {
        for (int32_t x = 0; x < w; ++x) {
            float* p = plane.data() + (size_t(y) * w + x) * 3;
            double l, a, b;
            ChainToLab(p, l, a, b);
            // The shift comes before the chroma factor and is scaled with it: a* = 10 with shift
            // -4 and Sat 1.15 becomes 6.9, and Sat 0 gives pure grey.
            a += params.ShiftA;
            // The lift shrinks linearly to nothing at LiftTo, so there is no step in tone: with
            // the defaults L* 0 rises to 14.8, 20 to 27.4, and 40 stays.
            if (illustration && l < params.LiftTo) l += params.Lift * (1.0 - l / params.LiftTo);
            ChainFromLab(l, a * params.Sat, b * params.Sat, p);
        }
    });
}

} // namespace tq
