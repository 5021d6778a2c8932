#pragma once
// Ballpoint strokes: contour strokes traced along a thinned line map, tone and halo
// hatching, and the drawing of one stroke. Every stroke is one quadratic curve with
// an opacity and optional straight tails at its ends, the way a ballpoint is flicked.
// Used by the ballpoint pen sketch (effect 204) on its worker thread; only the
// drawing runs in the draw tasks.
#include "effects/drawing/pen_hatch_effect.h"
#include "effects/drawing/plane_memory.h"
#include "gfx/large_buffer.h"

#include <QPainter>

#include <cstdint>
#include <vector>

namespace tq {

struct PenStroke {
    float X0, Y0;  // start
    float CX, CY;  // control point
    float X1, Y1;  // end
    float W;       // width in pixels
    float E0, E1;  // tail lengths at start and end, 0 = none
    float A;       // opacity factor: ink alpha min(255, Round(192 * A))
};

// The strokes in plane memory: huge pages once large, so the builder, which runs
// on one thread, does not fault in fresh 4 KiB pages one by one as the list grows.
struct PenStrokeList {
    WorkPlane<PenStroke> Items;
    int Count = 0;
    void Append(const PenStroke& s);
};

using PenDrawCtx = PHDrawCtx;

// Value noise: a 32-bit hash of the lattice point, in [0, 1).
float NoiseHash(uint32_t seed, int32_t ix, int32_t iy);
// Smoothstep interpolation of NoiseHash over a lattice of `scale` pixels, in [0, 1).
float ValueNoise(uint32_t seed, float x, float y, float scale);
// The builder's generator: xorshift32 as HatchRandom.
inline float SketchRandom(uint32_t& state) { return HatchRandom(state); }

// Ink of opacity factor a: RGB (48, 64, 152), alpha min(255, Round(192 a)), as
// 0xAARRGGBB (not premultiplied).
uint32_t SketchInk(float a);

// Lists 0..5: tone layers, 6..7: halo layers, 8: contour strokes.
constexpr int kSketchLists = 9;

// Builds the strokes of one run from the maps of the sketch.
class SketchBuilder {
public:
    // Run state, set by the caller before building.
    uint32_t state = 1;
    float Scale = 1, Looseness = 0, SpacingFactor = 1, T1 = 0;
    int P1 = 0;
    int w = 0, h = 0;
    const float* Lum = nullptr;         // adjusted tone 0..1
    const uint8_t* LineMap = nullptr;   // line darkness 0..255 at centre lines
    const uint8_t* WidthMap = nullptr;  // line width at centre-line pixels
    PenStrokeList lists[kSketchLists];

    // Derives the stroke constants from Scale and Looseness.
    void Setup();

    // Contour strokes from LineMap and WidthMap into list 8. Both builders call
    // CheckCancellation every 16 rows or lines; EAbort passes to the caller.
    void TraceContours();
    // Hatching of the parallel lines at AngleDeg where Map > Threshold, into list `layer`.
    void SketchLayer(int layer, const uint8_t* Map, int Threshold, float AngleDeg, float Spacing, float TailUnit,
                     float MinRun);

    float rnd() { return SketchRandom(state); }
    float LumAt(float x, float y) const;

    // Stroke constants (Setup).
    float BaseWidth = 0, MaxAlpha = 1.2f, TailProb = 0, ExtendFrac = 0, MaxLen = 0, GapLen = 0, BridgeGap = 0,
          NoiseScale = 0, TailUnit = 0;

private:
    // Current layer.
    int layer_ = 0;
    float alpha_ = 0, cx_ = 0, cy_ = 0, dx_ = 1, dy_ = 0, nx_ = 0, ny_ = 1, spacing_ = 2, t_ = 0, tailUnit_ = 0,
          minRun_ = 0;
    // Contour tracing.
    LargeArray<uint8_t> visited_;
    float px_ = 0, py_ = 0, dirX_ = 1, dirY_ = 0, total_ = 0, largest_ = 0, smallest_ = 0;

    void SketchRun(float a, float b);
    void AddSketchStroke(float a, float b, float c);
    float TrimTone(float px, float py, float vx, float vy, float len) const;
    float TailExtend(float px, float py, float vx, float vy, float len);

    bool LineOrientation(float x, float y, float& ox, float& oy) const;
    bool Recentre(float& x, float& y, float nx, float ny) const;
    int MaxLine3x3(float x, float y) const;
    int MaxWidth3x3(float x, float y) const;
    bool IsVisited(float x, float y) const;
    void MarkVisited(float x, float y);
    bool TraceStep();
    void EmitContour(const std::vector<float>& xs, const std::vector<float>& ys, int n);
    void WobblePoint(float& x, float& y) const;
};

// Draws one stroke with its tails (anti-aliased, round caps) on `p`.
void DrawSketchStroke(QPainter& p, const PenStroke& s);
// True when every pen the stroke is drawn with is wider than a pixel (WidePen).
bool SketchStrokeIsWide(const PenStroke& s);
// The rows a stroke (with tails and width) reaches.
void SketchStrokeExtent(const PenStroke& s, float& top, float& bottom);

} // namespace tq
