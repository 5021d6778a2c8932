#pragma once
// Edge-preserving smoothing of a surface in place: each pixel becomes the spatially
// weighted mean of the neighbours in a square window whose colour lies within
// `threshold` (Euclidean RGB distance) of its own, optionally weighted by colour
// difference too (bilateral) and optionally measured against a guide picture.
#include "gfx/image.h"

#include <QImage>

#include <functional>

namespace tq {

// `threads` above 0 caps the row workers of a pass at that many; 0 or less uses the
// pool as the engine configured it. `onProgress` runs on the calling thread before
// each pass with p / passes; an exception from it ends the routine with the surface
// unchanged. `downsample` 2 filters a half-size copy when the picture is large
// enough for the window (never with a guide).
void SimilaritySmoothSurface_MT(QImage& surface, const SharedPicture& guide, int radius, int threshold, int passes,
                                bool useBilateral, float sigmaSpatial, float sigmaRange, int threads,
                                const std::function<void(float)>& onProgress, int downsample);

// For tests: filter at most `lanes` pixels at a time (1, 4, 8 or 16; 16 by default,
// the widest the processor takes), to hold each form against the plain loop.
void LimitSimilaritySmoothLanes(int lanes);

} // namespace tq
