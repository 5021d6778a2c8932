/*
 * Turns slider positions into tracer settings through closed formulas, with no state kept between
 * calls. The contour values grow with the square of P4, so low settings change little, and the
 * terms built on VectorizeUpperShare join in only above 35.
 */
#include "effects/vectorize/vectorize_parameters.h"

#include "gfx/rounding.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tq {

double VectorizeUpperShare(int p) { return std::max(0.0, p / 100.0 - 0.35) / 0.65; }

namespace {
double CosDegrees(double degrees) { return std::cos(degrees * std::numbers::pi / 180.0); }
} // namespace

VectorizeParameters VectorizeParametersFor(int p1, int p2, int p3, int p4, int p5) {
    VectorizeParameters v;
    v.maxColours = Clamp(p1, 0, 100) + 2;
    v.smoothing = Clamp(p2, 0, 100);
    // The area grows tenfold for every 25 steps of P3: 25 gives 10 pixels, 50 gives 100.
    v.minArea = static_cast<int>(RoundHalfEven(std::pow(10.0, Clamp(p3, 0, 100) * 4 / 100.0)));
    const double f4 = p4 / 100.0, q4 = VectorizeUpperShare(p4), q5 = VectorizeUpperShare(p5);
    v.simplifyEps = static_cast<float>(1 + 7 * f4 * f4 + 6 * q4 * q4);
    const double tol = 0.8 + 5.2 * f4 * f4 + 3 * q4 * q4;
    v.fitTolSq = static_cast<float>(tol * tol);
    v.smoothStrength = static_cast<float>(16 * q4 * q4 + 12 * q5 * q5);
    v.cornerCos = static_cast<float>(CosDegrees(15 + 0.75 * p5));
    // P5 = 20 gives 30 degrees for a corner and 45 for a strong one; the cap of 88 degrees keeps
    // this cosine above 0.
    v.cornerCosStrong = static_cast<float>(CosDegrees(std::min(88.0, 15 + 0.75 * p5 + std::min(25.0, 0.75 * p5))));
    const double line = 1 - p5 / 100.0;
    v.lineFrac = static_cast<float>(line * line * line);
    const double boost = std::max(0.0, 1 - p5 / 35.0);
    v.epsBoost = static_cast<float>(1 + 2 * boost * boost);
    return v;
}

} // namespace tq
