#pragma once
// The palette knife's stamp: a brush scaled to a stroke's length and width, turned
// by its angle and laid on the full-size canvas in the stroke's colour.
#include "effects/oldpaint/op_brush.h"
#include "effects/oldpaint/op_image.h"

#include <cstdint>
#include <functional>

namespace tq {

// Stamps `brush` on `canvas`: scaled (nearest) to Floor(lside) x Floor(sside) with
// its coverage times (255 - t3) / 255, turned by Floor(theta) whole degrees into its
// upright box, that box centred on (Floor(x), Floor(y)) and clipped to the canvas.
// Every covered pixel moves towards the colour (r, g, b) darkened by the brush's
// bytes 0-2, by the coverage.
void StampBrush(OPImage& canvas, int32_t r, int32_t g, int32_t b, const OPBrush& brush, int32_t t3, double x, double y,
                double lside, double sside, double theta);

// The stamp as a job for the background worker; `brush` must outlive the job (the
// run's brush list does).
std::function<void()> StampJob(OPImage& canvas, int32_t r, int32_t g, int32_t b, const OPBrush& brush, double x,
                               double y, double lside, double sside, double theta, int32_t t3);

} // namespace tq
