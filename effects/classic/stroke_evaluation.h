#pragma once
// One brush stroke on a painter: its path along the flow, a quick estimate of its
// gain, its full evaluation into the painter's scratch buffers and the calls that
// chain them. Runs on the main painter or on a shadow; only the commit of the main
// painter writes the shared canvas.
#include "effects/classic/stroke_call.h"

#include <cstdint>

namespace tq::classic {

class Painter;

class StrokeEvaluation {
public:
    explicit StrokeEvaluation(Painter& painter) : painter_(painter) {}

    Polyline TraceStroke(float x0, float y0, float rad, float cr, float cg, float cb);
    float StrokeGain(const Polyline& pts, float rad, float cr, float cg, float cb);
    bool EvalStroke(const Polyline& pts, float rad, float cr, float cg, float cb, bool check, int32_t seed);
    // One queued stroke traced, estimated and evaluated; true when it was accepted
    // (the caller then has the main painter keep it).
    bool RunStroke(const StrokeCall& c);
    // EvalStroke and, when it accepts the stroke, its commit by this painter.
    bool PaintStroke(const Polyline& pts, float rad, float cr, float cg, float cb, bool check, int32_t seed);

private:
    Painter& painter_;
};

} // namespace tq::classic
