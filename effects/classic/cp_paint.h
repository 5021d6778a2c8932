#pragma once
// The painting driver: one picture in one classic-painter style, from the analysis
// through the layers of decreasing radius (with the top-up pass after the first and
// the flat blend after the second), the city view's fine stage, the highlights, the
// city view's ruled lines and the final render.
#include "effects/classic/city_view_map.h"
#include "effects/classic/cp_style.h"
#include "effects/oldpaint/op_image.h"
#include "effects/oldpaint/painter_callbacks.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tq::classic {

// The stroke radius of every layer, coarsest first, for the style at unit u: at most
// 13 regular layers (last: index of the last of them) and perhaps one extra fine one.
std::vector<float> LayerRadii(const CPStyle& style, float u, int32_t& last);

// One step of the layer plan.
struct LayerStep {
    enum Kind { Layer, TopUp, Blend } kind = Layer;
    int32_t layer = 0;  // radius index
    bool fine = false;  // importance thinning
    float pctFrom = 0, pctTo = 0;
};

// The layers of n radii (last regular one at `last`) in order, each with its progress
// range, the top-up pass after the first and the flat blend after the second (after
// the top-up when there is one layer only).
std::vector<LayerStep> LayerPlan(int32_t n, int32_t last);

// The city-view map of a run (null unless the style's Veduta is 2): built from `whole`
// when given (src is then a crop of it), else from src.
std::unique_ptr<VedutaMap> MakeCityViewMap(const CPStyle& style, const OPImage& src, const OPImage* whole);

// Paints src (blue, green, red) into dest (same size). refLong: the full picture's
// longer side when src is a crop of it, else 0; offX, offY, fullW, fullH place src in
// the full picture (fullW 0: src is the full picture). `whole`, given only for the
// city view when src is a crop, is the full picture its map is built from. Progress
// gets a percentage and the painted picture so far; an exception from it ends the run
// (the painter, its workers and relief threads and the city-view map are freed on
// the way out).
void CPPaint(const OPImage& src, OPImage& dest, const CPStyle& style, const OPProgress& progress, int32_t refLong,
             int32_t offX, int32_t offY, int32_t fullW, int32_t fullH, const OPImage* whole = nullptr);

} // namespace tq::classic
