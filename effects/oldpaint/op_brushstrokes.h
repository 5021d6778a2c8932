#pragma once
// The brushstrokes renderer (effect 312): grey marks, each filled with the mean
// colour of the picture under it and turned at random, laid from large to small on a
// white canvas wherever they bring it closer to a contrast-raised copy of the
// picture; then the canvas darkened along the picture's edges.
#include "effects/oldpaint/op_brush.h"
#include "effects/oldpaint/painter_callbacks.h"

#include <cstdint>
#include <functional>

namespace tq {

// dst := the painting (src's size). p1 0..255 smallest mark (held to p2), p2 0..255
// largest mark (the first size is p2 + 6), p3 0..100 attempts per size, p4 0..255
// darkening, p5 0..255 tolerance. `brushes` (byte 2 of their pixels, lower paints)
// stand in for the stroke maps when there are any. Runs on the calling thread alone
// with the generator of OPSeed(1969); progress 0 first, then at every size step and
// every 16,384th attempt, never above 99. A picture under 3 x 3 gives the white canvas
// without progress.
void OPBrushstrokes(const OPImage& src, OPImage& dst, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5,
                    int32_t meanR, int32_t meanG, int32_t meanB, const OPProgress& progress, const OPBrushList& brushes);

// What a test sees of every attempt: the mark's size, the place, whether it was laid,
// and the canvas after it.
using BrushAttemptObserver =
    std::function<void(int32_t size, int32_t x, int32_t y, bool laid, const OPImage& canvas)>;
void OPBrushstrokesObserved(const OPImage& src, OPImage& dst, int32_t p1, int32_t p2, int32_t p3, int32_t p4,
                            int32_t p5, int32_t meanR, int32_t meanG, int32_t meanB, const OPProgress& progress,
                            const OPBrushList& brushes, const BrushAttemptObserver& observer);

// The last step: every pixel but the last row and column darkened by
// (|dst - ref| + 2 (255 - edges)) / 3, averaged over the bytes, times p4 / 300.
void BrushstrokesDarken(OPImage& dst, const OPImage& ref, const OPImage& edges, int32_t p4);

} // namespace tq
