#pragma once
// The impressionist renderer (effect 310): a white canvas covered with short
// straight strokes of round dabs textured by the built-in brush 0, laid from broad
// and long to small and short as a level counter runs down; strokes follow the
// picture's contours, take the source's colour with a lighter rim, fade where the
// source differs and stop where they would run into a different colour. Small
// strokes of a level are painted together in row bands on the worker team.
#include "effects/oldpaint/impressionist_stroke.h"
#include "effects/oldpaint/painter_callbacks.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace tq {

class OPTeam;

// dst := the painting (src's size). p1 0..255 detail (the run ends at level 4 p1),
// p2 0..255 density, p3 0..100 edge threshold, p4 0..255 opacity, p5 0..255
// saturation (128 neutral). `enlarge` triples every stroke; `refine` clips strokes
// at colour borders, also places them where the painting still differs from the
// source and keeps sampling after a cut stroke. Generator OPSeed(69006); progress 0,
// then after every even level, below 100. A picture under 3 pixels either way comes
// back unchanged. The same bytes for any team size.
void OPImpressionist(const OPImage& src, OPImage& dst, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5,
                     bool enlarge, const OPProgress& progress, bool refine);

// What a test sees of a run: every even level with its density, and every accepted
// stroke as it is planned (before it is painted or batched), with its level and the
// sampled point it grew from.
struct ImpressionistObserver {
    std::function<void(int32_t level, int32_t density)> level;
    std::function<void(int32_t level, int32_t x, int32_t y, const ImpStroke& k)> stroke;
};
void OPImpressionistObserved(const OPImage& src, OPImage& dst, int32_t p1, int32_t p2, int32_t p3, int32_t p4,
                             int32_t p5, bool enlarge, const OPProgress& progress, bool refine,
                             const ImpressionistObserver& observer);

// The painting environment of a run on `src` and `dst` with opacity t3 (brush 0 of
// the loaded bank).
ImpEnv MakeImpEnv(const OPImage& src, OPImage& dst, int32_t t3);

// One stroke now: in row bands of the team when it is big enough, else on the caller.
void PaintStrokeNow(OPTeam& team, const ImpStroke& k, const ImpEnv& e);
// The first n strokes of `batch` in order, in row bands of the whole picture when
// they are worth `work` pixels of 50,000 or more (and the team has workers).
void PaintStrokeBatch(OPTeam& team, const std::vector<ImpStroke>& batch, int32_t n, int64_t work, const ImpEnv& e);

} // namespace tq
