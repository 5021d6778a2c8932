#pragma once
// Line halftone: the picture engraved as parallel lines whose width follows its
// darkness, bent by the picture itself ("flow") and by a sine wave ("waves"), inked in
// dark grey or in the picture's own colours. Edges are anti-aliased for the exact
// footprint of a pixel across the tilted lines. With the window's "SVG format" switch
// the lines are also built as vector regions and drawn from them.
#include <cstdint>
#include <vector>

namespace tq {

// The values the five sliders give.
struct LineHalftoneSettings {
    float spacing = 0;     // line period in pixels
    float thetaDeg = 0;    // line angle
    float kFlow = 0;       // flow strength (0: no flow plane)
    float waveA = 0;       // wave amplitude in pixels
    float waveK = 0;       // wave number
    float colorMix = 0;    // colour amount 0..1
    bool useColor = false;
    int smallRadius = 1;   // blur of darkness and ink
    int largeRadius = 0;   // blur of the flow field
    float nx = 0, ny = 1;  // unit normal of the lines
    float tx = 1, ty = 0;  // unit direction of the lines
};
LineHalftoneSettings LineHalftoneSettingsFor(int p1, int p2, int p3, int p4, int p5);

// The share of a pixel footprint below x across a line edge: the distribution
// function of the sum of two centred uniform widths a <= b (a trapezoid).
float FootprintCoverage(float x, float a, float b);

// One channel of a pixel: ink and white paper mixed by the coverage `c` in linear
// light, faded towards the flat tone (1 - s) 255 + s ink as the local period D falls
// from 2 pixels to 1 (flat at and below 1).
int HalftoneChannel(float s, float ink, float c, float D);

// One running-sum box blur of radius r in place (horizontal, then vertical; samples
// beyond the border repeat the edge); nothing for r <= 0. LHBoxBlur3: three of them.
void LHBoxBlur(std::vector<float>& plane, int w, int h, int r);
void LHBoxBlur3(std::vector<float>& plane, int w, int h, int r);

} // namespace tq
