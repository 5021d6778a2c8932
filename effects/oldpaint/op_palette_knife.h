#pragma once
// The palette knife renderer (effect 309): flat knife strokes, rotated rectangles of
// one colour, proposed where the painting still differs most from the picture,
// scored on a reduced working copy and kept when they lower its colour error; each
// kept stroke is stamped at full size with a turned, scaled brush on a background
// worker while the team scores the next ones. Coarse to fine: the working scale
// goes 5, 4, 3, 2, 1.
#include "effects/oldpaint/knife_quads.h"
#include "effects/oldpaint/op_brush.h"
#include "effects/oldpaint/painter_callbacks.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace tq {

// One candidate stroke, in working-scale pixels.
struct KnifeCandidate {
    int32_t X = 0, Y = 0;
    int32_t lside = 0, sside = 0;  // along and across the stroke
    double Angle = 0;               // whole degrees 0..359
    uint32_t Col = 0;               // source bytes 0, 1, 2 in bits 0-7, 8-15, 16-23
    KnifeQuad P;
    KnifeBox Box;                   // held to the working picture
};

// The error sums of one candidate on one band of rows.
struct KnifePart {
    int64_t Before = 0, After = 0;
    int32_t Cnt = 0;
};

// dst := the painting (src's size). p1, p2 0..255 shortest and longest stroke in
// full-size pixels, p3 0..100 passes, p4 0..255 stamp transparency (255 leaves the
// canvas white), p5 0..255 candidates per round. `brushes` (coverage in byte 3, shade
// in bytes 0-2) replace the built-in brushes 1-4 when there are any. `strokes`, when
// set, hears every kept stroke's unrounded corners and colour. Generator
// OPSeed(1969); progress 0, then never above 99. A picture under 28 pixels either
// way comes back unchanged, without progress. The same bytes for any team size.
void OldPainting4(const OPImage& src, OPImage& dst, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5,
                  const OPProgress& progress, const OPBrushList& brushes, const OPStrokeProc& strokes);

// What a test sees of a run: every pass with its working scale and size, every
// round's candidates with the chosen one (-1 for none), and every stamped brush.
struct PaletteKnifeObserver {
    std::function<void(int32_t pass, int32_t passes, int32_t scale, int32_t dw, int32_t dh)> pass;
    std::function<void(const std::vector<KnifeCandidate>& cands, int32_t n, int32_t chosen)> round;
    std::function<void(const OPBrush& brush)> stamp;
};
void OldPainting4Observed(const OPImage& src, OPImage& dst, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5,
                          const OPProgress& progress, const OPBrushList& brushes, const OPStrokeProc& strokes,
                          const PaletteKnifeObserver& observer);

// The squared colour error ((s1 - d1)^2 + (s2 - d2)^2 + (s0 - d0)^2) div 3 of every
// pixel of dest against source (the same size), row-major; over the columns x0..x1
// and rows y0..y1 only (held to the picture) when given.
void KnifeErrorPlane(const OPImage& source, const OPImage& dest, std::vector<uint16_t>& plane);
void KnifeErrorPlaneRect(const OPImage& source, const OPImage& dest, std::vector<uint16_t>& plane, int32_t x0,
                         int32_t y0, int32_t x1, int32_t y1);

// Scores candidates 0..n-1 on the rows y0..y1-1: each quad painted into the scratch
// picture (its columns held to dest's width), its covered pixels' squared error
// against the source before (dest, read from `before`, its error plane) and after
// (the colour) summed into parts[base + c], then the scratch given back dest's
// pixels over the box. The scratch must be wider than dest.
void EvalCandidates(const std::vector<KnifeCandidate>& cands, int32_t n, int32_t y0, int32_t y1, const OPImage& source,
                    const OPImage& dest, const std::vector<uint16_t>& before, OPImage& scratch,
                    std::vector<KnifePart>& parts, int32_t base);

} // namespace tq
