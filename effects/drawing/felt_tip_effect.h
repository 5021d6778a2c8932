#pragma once
// Pieces of the felt-tip pen effect (effect 202) that are worth testing on their
// own. The effect routine, MarkerRenderingEffect, is declared in drawing_effects.h.
#include <QImage>

#include <cstdint>
#include <functional>
#include <vector>

namespace tq {

// Run settings from the sliders (P1, P2 and P5 are first clamped to 0..100).
struct FeltTipSettings {
    int Step = 1;          // grid step of the marker pass: Round((20 - 0.19 P1) / 1.5), at least 1
    float Opacity = 0;     // stroke alpha factor: P2 / 100
    int StrokeLen = 2;     // base stroke length: P3, at least 2
    float NibWidth = 1;    // base stroke width: P4 / 4 clamped to 1..25
    int EdgeStrength = 0;  // P5
    int EdgeThr = 100;     // edge magnitude threshold: 100 - P5, at least 5
    int EdgePasses = 1;    // strokes per edge point at full strength: Round(P5 / 20), at least 1
};
FeltTipSettings FeltTipSettingsFor(int p1, int p2, int p3, int p4, int p5);

// A livelier version of a colour (0xAARRGGBB): unless the channels lie within 35 of
// each other, the strongest channels gain up to 40 and the weakest lose half of that.
uint32_t VividColor(uint32_t c);

// Luminance of a pixel's bytes: (59 G + 30 R + 11 B) div 100.
inline int MarkerLuminance(uint32_t p) {
    return (59 * static_cast<int>((p >> 8) & 0xFF) + 30 * static_cast<int>((p >> 16) & 0xFF) +
            11 * static_cast<int>(p & 0xFF)) / 100;
}

// A flat marker stroke: the rectangle (-back, -w/2) .. (forward, w/2) turned by
// `a` (radians) about (x, y), filled in `color` (0xAARRGGBB, not premultiplied).
struct FeltMarkerStroke {
    float x, y, a, back, forward, w;
    uint32_t color;
};

// A bent pencil line: a quadratic curve from (x1, y1) through the control point
// (cx, cy) to (x2, y2), `width` wide with round caps, in `color`.
struct FeltEdgeStroke {
    float x1, y1, cx, cy, x2, y2, width;
    uint32_t color;
};

// Paint the strokes in order onto `dest`, anti-aliased and multiplied, as one
// painter over the whole surface would; the work is split into bands of rows
// painted in parallel. `stopped` (may be empty; called from the painting threads)
// is asked before every 64th stroke of a band: once it answers true the bands stop
// and keep what they have drawn.
void PaintFeltMarkerStrokes(QImage& dest, const std::vector<FeltMarkerStroke>& strokes,
                            const std::function<bool()>& stopped = {});
void PaintFeltEdgeStrokes(QImage& dest, const std::vector<FeltEdgeStroke>& strokes,
                          const std::function<bool()>& stopped = {});

} // namespace tq
