#pragma once
// Cubic curve fitting of the Vectorize arcs: a recursive least-squares Bezier fitter
// (chord-length parameters, control distances along fixed end tangents, Newton-Raphson
// reparameterisation, split at the worst point) with a straight-line test, an error
// that ignores single outliers and corner-aware splitting.
#include "effects/vectorize/vectorize_polyline.h"

#include <vector>

namespace tq {

// A straight segment carries its end point in c1 and c2 (a reversed one its old end).
struct FitSegment {
    bool isCurve = false;
    PointF c1, c2, p;
};

struct FittedArc {
    PointF start;
    std::vector<FitSegment> segments;
};

// The tolerances of one arc's fitting.
struct FitTolerances {
    float window = 0;          // tangent window (a length)
    float cornerCos = 0;
    float cornerCosStrong = 0;
    float errTol = 0;          // squared distance
    float lineTol = 0;         // squared distance; 0 switches the line test off
};

void GenerateBezier(const std::vector<PointF>& pts, int first, int last, const std::vector<double>& u, const PointF& t1,
                    const PointF& t2, double maxControl, PointF& c1, PointF& c2);
double ComputeMaxError(const std::vector<PointF>& pts, int first, int last, const PointF& p0, const PointF& c1,
                       const PointF& c2, const PointF& p3, const std::vector<double>& u, int& splitIndex);
double NewtonRaphsonStep(const PointF& point, const PointF& p0, const PointF& c1, const PointF& c2, const PointF& p3,
                         double u);
void FitCubic(const std::vector<PointF>& pts, int first, int last, const PointF& t1, const PointF& t2, int depth,
              float errTol, float lineTol, float window, float cornerCos, std::vector<FitSegment>& out);

// Corners of the kept points: strong below cornerCosStrong, weak below cornerCos and
// promoted when a strong corner lies 1 or 2 kept points away. Open: interior only.
std::vector<int> FindCorners(const std::vector<PointF>& kept, bool closed, float cornerCos, float cornerCosStrong);

FittedArc FitClosedLoop(const std::vector<PointF>& kept, const std::vector<int32_t>& keptIdx,
                        const std::vector<PointF>& raw, const FitTolerances& tol);
FittedArc FitOpenArc(const std::vector<PointF>& kept, const std::vector<int32_t>& keptIdx, const std::vector<PointF>& raw,
                     const PointF* tanStart, const PointF* tanEnd, const FitTolerances& tol);

// Appends the fitted arc's segments, or its reverse (last to first, control points
// swapped, ending at the arc's start).
void AppendArcFit(const FittedArc& fit, bool reversed, std::vector<FitSegment>& out);

} // namespace tq
