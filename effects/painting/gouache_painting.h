#pragma once
// Gouache painting (308): values derived from the parameters, and the clean-up of a
// brush tip's stray pixels.
#include <cstdint>
#include <vector>

namespace tq {

// Passes from coarse to fine: 3 at P1 0, 8 at P1 100.
int GouachePassCount(int p1);

struct GouacheStrokeValues {
    int strokeAmp;    // colour spread of strokes; 0 turns strokes and relief off
    int grainJit;     // grain step of a stroke's tip pixels
    int heightStep;   // height a stamp adds at full tip opacity
    float sizeBoost;  // stroke size factor
};
GouacheStrokeValues GouacheStrokeValuesFor(int p2, int p4);

// Clears the 8-connected groups of non-zero bytes smaller than `minSize` in a w x h
// alpha map. Nothing happens for an empty map, a map shorter than w * h or minSize < 2.
void RemoveAlphaSpecks(std::vector<uint8_t>& alpha, int w, int h, int minSize);

} // namespace tq
