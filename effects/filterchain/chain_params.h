#pragma once
// The filter chain's parameters: the defaults of the watercolour and illustration
// looks and the mapping of the five sliders onto them.
#include <cstdint>

namespace tq {

// Lengths are pixels of a picture whose longer side is 1138 pixels (scaled by the
// run's scale unit); sigmas are Gaussian standard deviations.
struct ChainParams {
    int32_t Seed = 1;          // seed of the dab noise
    float Size = 1.0f;         // overall scale factor
    float Pre = 0.75f;         // first blur sigma
    int32_t BilN = 1;          // bilateral passes
    float BilRange = 0.2f;     // bilateral range sigma (colour distance)
    float BilSpace = 3.65f;    // bilateral space sigma
    float FlowSigma = 2.6f;    // structure tensor smoothing
    float DabLen = 10.8f;      // dab length along the flow
    float DabPen = 0.72f;      // distance penalty of a dab
    float DabWidth = 1.87f;    // sigma of the dab noise lattice, in lattice cells
    float DabNoise = 0.08f;    // weight of the per-pixel noise in the dab field
    float DabEdge = 0.42f;     // colour-difference scale of a dab (0 = no colour test)
    float Soften = 1.5f;       // smoothing along the flow
    float SharpR = 0.53f;      // unsharp mask radius
    float SharpA = 1.58f;      // unsharp mask amount
    float EdgeR = 2.5f;        // edge mask radius
    float EdgeA = 0.0f;        // edge mask amount (negative softens)
    float ShiftA = -4.0f;      // shift of Lab a*
    float Sat = 1.0f;          // chroma factor
    float Ink = 1.0f;          // strength of the ink lines
    float LineFlow = 2.8f;     // tensor sigma for the lines
    float LineW = 1.1f;        // centre sigma of the line detector
    float LineRho = 0.9988f;   // weight of the surround Gaussian
    float LineEps = 0.006f;    // line threshold
    float LinePhi = 160.0f;    // line sharpness
    float LineSmooth = 5.0f;   // smoothing of the line response along the flow
    float Lift = 14.8f;        // shadow lift at L* = 0 (illustration)
    float LiftTo = 40.0f;      // L* up to which shadows are lifted (illustration)
};

// The defaults; the illustration look starts from a chroma factor of 1.15.
ChainParams ChainDefaults(bool illustration);

// 2 ^ ((p held to 0..100) - 50) / 50: 0.5 at 0, 1 at 50, 2 at 100.
float ChainFactor(int32_t p);

// The sliders mapped: P1 scale, P2 pre-blur and bilateral strength (0 = no bilateral
// pass), P3 dab length (watercolour) or line width (illustration), P4 sharpening and
// edge mask (watercolour) or ink strength, threshold and sharpness (illustration),
// P5 saturation.
ChainParams ChainParamsFor(bool illustration, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5);

} // namespace tq
