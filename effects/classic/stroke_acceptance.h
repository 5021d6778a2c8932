#pragma once
// The two tests a checked stroke passes: the quick gain test before its evaluation
// and the acceptance test after it, and the reach of its footprint at a bend.
#include "effects/classic/stroke_call.h"

namespace tq::classic {

// Whether a quick gain skips the stroke (below -0.01).
inline bool StrokeSkipped(float gain) { return gain < -0.01f; }
// Whether a stroke whose pixels had the error sum `eo` before and would have `en`
// after (alpha sum `al`) is kept: not when en > eo - 0.004 * quality * al.
inline bool StrokeAccepted(double eo, double en, double al, float quality) {
    return !(en > eo - 0.004 * double(quality) * al);
}
// How far the footprint reaches out at vertex b between a and c: the miter reach of
// the turn, never more than `reach`, plus 1.5 pixels; `reach` itself at a degenerate
// vertex.
float JoinReach(PointF a, PointF b, PointF c, float reach);

} // namespace tq::classic
