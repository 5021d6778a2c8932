#pragma once
// One layer of strokes: seeds on a grid wherever the canvas still differs from the
// layer's reference, visited in random order, each prepared into one stroke (or a
// bundle of hatch strokes) with its colour, width, two-tone loading and rotation.
// Layers of small strokes are evaluated ahead by speculative workers when the team
// allows.
#include "effects/classic/painter.h"

#include <cstdint>
#include <vector>

namespace tq::classic {

class LayerPainting {
public:
    explicit LayerPainting(Painter& painter) : painter_(painter) {}

    // One layer of strokes of radius rad: the top-up of bare places only, or a whole
    // layer (fine: seeds thinned by the importance map).
    void PaintLayer(float rad, bool topUpOnly, bool fine);
    // The layer's grid step, its seeds (one per candidate cell, shuffled) and whether
    // a seed still needs paint.
    int32_t LayerGrid(float rad, bool topUpOnly) const;
    std::vector<SeedPoint> LayerSeeds(float rad, bool topUpOnly);
    bool SeedNeeds(int32_t x, int32_t y, bool topUpOnly) const;
    // The error of pixel i: colour distance of canvas and reference plus the bare
    // share weighted by BareW.
    float PixelError(int32_t i) const;

private:
    Painter& painter_;
};

} // namespace tq::classic
