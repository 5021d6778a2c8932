#pragma once
// The five Vectorize sliders and the internal values they give: palette size,
// minimum region area and the fitting values of the outline tracer.
namespace tq {

struct VectorizeParameters {
    int maxColours = 0;          // palette size asked of the palette builder (2..102)
    int smoothing = 0;           // P2 limited to 0..100: the prefilter's strength
    int minArea = 0;             // least region area in pixels (1..10,000)
    float simplifyEps = 0;       // polyline simplification tolerance
    float fitTolSq = 0;          // squared tolerance of the cubic fitting
    float smoothStrength = 0;    // arc smoothing strength
    float cornerCos = 0;         // cosine of the corner angle
    float cornerCosStrong = 0;   // cosine of the strong-corner angle
    float lineFrac = 0;          // share of nearly straight arcs kept as lines
    float epsBoost = 0;          // simplification boost at low curvature
};

// P1 "number of colors", P2 "smoothing", P3 "minimum detail size", P4 "contour
// simplification", P5 "curvature". P1 and P2 are limited to 0..100 (the palette holds
// 102 entries; P2 sets the smoothing passes), P3 too; P4 and P5 are used as passed.
VectorizeParameters VectorizeParametersFor(int p1, int p2, int p3, int p4, int p5);

// Max(0, P/100 - 0.35) / 0.65: 0 up to 35, 1 at 100.
double VectorizeUpperShare(int p);

} // namespace tq
