#pragma once
// Pieces of the crosshatch effect (effect 103) that are worth testing on their own.
// The effect routine itself, Crosshatch, is declared in drawing_effects.h.
#include "effects/drawing/ink_paint_bands.h"

#include <QImage>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tq {

// The effect's own generator: state = state * 1664525 + 1013904223 (mod 2^32);
// returns (state >> 8) / 2^24, in [0, 1).
float CHRandom(uint32_t& state);

// Separable mean filter of radius `radius` over a float plane (row-major,
// width * height floats), in place; nothing for radius <= 0. Each output is the mean
// of the samples of the window [i - radius, i + radius] that lie inside the picture.
// `scratch` (width * height floats, or null to allocate) holds the first pass.
void CHBoxBlur(float* plane, int width, int height, int radius, float* scratch = nullptr);

// Tone of a luminance v in 0..1 under contrast c in -1..1: a blend toward the
// smoothstep curve, then a stretch about 0.5, clamped to 0..1.
float CrosshatchTone(float v, float c);

// Direction of the strokes at a pixel from its smoothed structure tensor (xx, xy,
// yy): across the dominant gradient, nudged by (bx, by) where the tensor is flat.
inline float CHStrokeDirection(float xx, float xy, float yy, float bx, float by) {
    return 0.5f * std::atan2(2.0f * xy + by, xx - yy + bx) + 1.5707963f;
}

// What the stroke layout reads: the tone (0..1) of every pixel, row-major, and the
// stroke direction, from a plane of angles or worked out from the tensor planes.
struct CHField {
    const float* tone = nullptr;
    int width = 0, height = 0;
    const float* angle = nullptr;  // radians per pixel; when null, from xx, xy and yy
    const float* xx = nullptr;
    const float* xy = nullptr;
    const float* yy = nullptr;
    float bx = 0, by = 0;
    float AngleAt(size_t i) const { return angle ? angle[i] : CHStrokeDirection(xx[i], xy[i], yy[i], bx, by); }
};

// One hatch stroke: a path of two straight segments through three points, drawn
// with round caps in colour (18, 18, 18) at `alpha`, multiplied onto the surface.
struct CHStrokeRec {
    float x0, y0, x1, y1, x2, y2;
    float width;
    uint8_t alpha;
};

// Lays out the strokes of hatching layer `layer` (0..5) into `strokes`, in drawing
// order: a jittered grid of `spacing` (times the layer's factor) whose points in
// tones darker than the layer's threshold start strokes of up to `maxLength` along
// the direction field, pen widths about `penWidth`. The numbers come from the
// generator `state`, which is left where the layer ends. `poll` (may be empty) runs
// on the calling thread every few grid rows; when it throws, the layout stops and
// the exception passes on. The grid rows are laid out in parallel: a first pass
// walks the generator through the layer on its own, finding where each row starts
// and how many strokes it makes, so the strokes and the generator's end state are
// those of one pass over the grid.
void CHLayLayer(const CHField& field, int layer, float spacing, float maxLength, float penWidth, uint32_t& state,
                std::vector<CHStrokeRec>& strokes, const std::function<void()>& poll = {});

// Draws `strokes` in order onto an opaque premultiplied surface. The surface is
// cut into bands of `bandRows` rows painted in parallel; each band draws, in order
// and uncut, the strokes that reach it, so the result is the same as one pass over
// the whole surface and does not depend on the band height or thread count.
// `poll` (may be empty) runs on the calling thread while the bands paint, at least
// once after they are done and before any row of the surface is written; when it
// throws, the painting stops within a few strokes per band, the surface is left as
// it was and the exception passes on. The painted picture takes the surface's
// place (a picture that shared the surface keeps the old pixels). `memory`, when
// given, keeps the working memory for the next call on a surface of the same size.
struct CHDrawMemory {
    BandScratch scratch;
    QImage spare;  // pixels the next painted picture is written into
};
void CHDrawStrokes(QImage& surface, const std::vector<CHStrokeRec>& strokes, int bandRows = 96,
                   const std::function<void()>& poll = {}, CHDrawMemory* memory = nullptr);

// The same for several layers of strokes drawn one after another, layers[0] first:
// the result is that of one CHDrawStrokes call per layer, each band taking the
// layers in turn with no wait between them.
void CHDrawLayers(QImage& surface, const std::vector<CHStrokeRec>* layers, int layerCount, int bandRows = 96,
                  const std::function<void()>& poll = {}, CHDrawMemory* memory = nullptr);

} // namespace tq
