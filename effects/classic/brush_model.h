#pragma once
// The brush model of one stroke: kind and presets, edge shapes, the row of bristle
// tufts with their widths, loads and colours, the knots along the path, the landing
// profile and the paint-tile placement. Every draw of the stroke's generator happens
// in a fixed order, so the same call gives the same brush on any painter.
#include "effects/classic/cp_random.h"
#include "effects/classic/stroke_call.h"
#include "effects/classic/stroke_lay.h"

#include <cstdint>

namespace tq::classic {

class Painter;

class BrushModel {
public:
    explicit BrushModel(Painter& painter) : painter_(painter) {}

    // The brush model of the stroke being evaluated on the painter (after its
    // footprint): tufts, knots, edges, the tuft simulation and the paint-row record.
    StrokeLay BuildBrush(const Polyline& pts, float rad, float cr, float cg, float cb, bool check, int32_t seed);

private:
    // The colour and shade of a tuft at position pos across the brush.
    void TuftColor(float& r, float& g, float& b, float& shade, float pos, float a, float m, CPRandom& rnd, int32_t sd,
                   float cr, float cg, float cb) const;

    Painter& painter_;
};

} // namespace tq::classic
