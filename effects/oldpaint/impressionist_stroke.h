#pragma once
// One stroke of the impressionist renderer: a row of round dabs along a straight
// centre line, textured by the built-in brush 0, in a main colour with a lighter
// border colour, fading where the source under it differs from its colour, and
// possibly cut short at a given dab, row and column.
#include "effects/oldpaint/op_image.h"

#include <array>
#include <climits>
#include <cstdint>
#include <vector>

namespace tq {

constexpr int32_t kNoCut = INT32_MAX;

struct ImpStroke {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the centre line's ends
    int32_t steps = 0;                        // dabs: Floor of the centre line's length
    int32_t w = 0;                            // dab radius
    int32_t wx2 = 0, wy2 = 0;                 // half width and height of a dab's window
    int32_t R = 0, G = 0, B = 0;              // main colour
    int32_t r2 = 0, g2 = 0, b2 = 0;           // border colour: twice the main, at most 255
    int32_t Div2 = 1;                         // opacity divisor 1..5
    bool AlphaEarly = false;                  // opacity coverage * 10 / 15 instead of coverage / Div2
    bool RowBreak = false;                    // a cut ends a whole row
    bool Fine = false;                        // strong fading by colour difference
    bool Coarse = false;                      // stronger fading from the coarse bound on
    int32_t CutJ = kNoCut, CutY = 0, CutX = 0;  // where painting stops
    int32_t YLo = 0, YHi = 0;                 // first and last row the stroke can touch
    int32_t BailT = 500;                      // colour difference that makes a pixel bad
};

// What every stroke of a run paints with: the source, the painting and brush 0's
// coverage (times the opacity, at most 255) and relief.
struct ImpEnv {
    const OPImage* Src = nullptr;
    OPImage* Dst = nullptr;
    std::vector<uint8_t> BrA;  // BW x BH
    std::vector<uint8_t> BrR;  // BW x BH
    // Per brush row, the first and last column whose coverage reaches 15 (the only
    // ones a stroke paints); an empty row has first > last.
    std::vector<int32_t> BrFirst, BrLast;
    int32_t BW = 0, BWdiv2 = 0, BHdiv2 = 0;
    int32_t T3 = 0;            // stroke opacity; T3 / 3 + 1 is the coarse bound
};

constexpr int kDiscSpanCount = 97;
using DiscSpanArray = std::array<int32_t, kDiscSpanCount>;

// Half widths of the dab disc for rows -wy2..wy2-1 around the centre: -1 where
// i^2 > w^2, else the integer square root of w^2 - i^2.
void DiscSpans(const ImpStroke& k, DiscSpanArray& spans);

// Dab j's centre (1..steps) on the centre line.
inline int32_t DabX(const ImpStroke& k, int32_t j) { return (j * k.x1 + (k.steps - j) * k.x0) / k.steps; }
inline int32_t DabY(const ImpStroke& k, int32_t j) { return (j * k.y1 + (k.steps - j) * k.y0) / k.steps; }

// The colour a pixel of coverage a gets and its difference from the source pixel s
// (sum over the three bytes, plus 1).
struct ImpDabColour {
    int32_t cR, cG, cB;
};
inline ImpDabColour DabColour(const ImpStroke& k, int32_t a) {
    return {(a * k.R + (256 - a) * k.r2) >> 8, (a * k.G + (256 - a) * k.g2) >> 8, (a * k.B + (256 - a) * k.b2) >> 8};
}
inline int32_t DabDiff(const uint8_t* s, const ImpDabColour& c) {
    auto abs = [](int32_t v) { return v < 0 ? -v : v; };
    return abs(s[2] - c.cR) + abs(s[1] - c.cG) + abs(s[0] - c.cB) + 1;
}

// Fills BrFirst and BrLast from BrA (BW wide).
void MarkBrushRows(ImpEnv& e);

// Paints stroke k on the rows y0..y1-1 of the painting only (dab by dab, rows and
// columns in order, up to the cut).
void PaintStrokeBand(const ImpStroke& k, const ImpEnv& e, int32_t y0, int32_t y1);

// Shortens the stroke through (x, y) along (c, s) at colour borders: each way it
// reaches up to len steps, stopping at the picture's edge or, a little before, at
// the first point whose colour differs by 180 or more from the stroke's.
void ClipStroke(ImpStroke& k, const OPImage& img, int32_t x, int32_t y, int32_t len, double c, double s);

// How far the painting still is from the source around (x, y): nine points two
// pixels apart, per byte the summed difference, the three magnitudes added, / 9.
int32_t PaintDiff(const OPImage& src, const OPImage& dst, int32_t x, int32_t y);

} // namespace tq
