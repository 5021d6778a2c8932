#pragma once
// Polyline routines of the Vectorize outline tracer: smoothing of the staircase arcs,
// simplification with corner densification and de-staircasing, the corner cosine, the
// dense resampling between two kept points, and least-squares tangents.
#include <cstdint>
#include <vector>

namespace tq {

struct PointF {
    float x = 0, y = 0;
    bool operator==(const PointF&) const = default;
};

// Resamples to unit steps and smooths with a triangular window of radius
// min(strength, length / 12); open ends stay.
void SmoothPolyline(std::vector<PointF>& pts, bool closed, float strength);

// Douglas-Peucker with threshold epsilon, plus points 3 and 6 either side of sharp
// kept corners; kept points inside zig-zags become local means. `keptIdx` gets the
// raw index of every kept point (ascending).
std::vector<PointF> SimplifyPolyline(const std::vector<PointF>& pts, bool closed, float epsilon,
                                     std::vector<int32_t>& keptIdx);

// Cosine of the turn at point i measured 2.5 away either side; 2.0 when no turn can be
// measured.
float CornerCosine(const std::vector<PointF>& pts, int i, bool closed);

// The raw stretch from kept point i to kept point j cut into pieces of at most 2,
// zig-zags smoothed; `dense` gets m + 1 points; returns m. `rawSpan` gets the number
// of raw steps between the two (the whole loop for 0 when closed).
int ResampleSpan(const std::vector<PointF>& kept, const std::vector<int32_t>& keptIdx, const std::vector<PointF>& raw,
                 int i, int j, bool closed, std::vector<PointF>& dense, int& rawSpan);

float PolylineLength(const std::vector<PointF>& pts);

// Chord-length parameters 0..1 of pts[first..last] into u; `total` the length.
void CumulativeLengths(const std::vector<PointF>& pts, int first, int last, std::vector<double>& u, double& total);

// Running sums for a quadratic least-squares fit of x(s), y(s).
struct TangentMoments {
    double n = 0, s = 0, s2 = 0, s3 = 0, s4 = 0, x = 0, sx = 0, s2x = 0, y = 0, sy = 0, s2y = 0, xx = 0, yy = 0;
};
void AddMomentSample(TangentMoments& m, double s, double x, double y);
// Samples every unit of arc length walked from pts[start] by `step` (+1 / -1, indices
// wrapping) up to maxLength, s = sign x distance, positions relative to origin.
void SampleTangentRun(TangentMoments& m, const std::vector<PointF>& pts, int start, int step, int maxSteps, int sign,
                      float maxLength, const PointF& origin);
PointF SolveTangentFit(const TangentMoments& m, float& residual);
PointF EstimateTangent(const std::vector<PointF>& pts, int start, int step, int maxSteps, float maxLength);
PointF CentralTangent(const std::vector<PointF>& pts, int index, int back, int forward, float maxLength);

} // namespace tq
