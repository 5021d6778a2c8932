#pragma once
// Pieces of the black and white ink effect (effect 200) that are worth testing on
// their own. The effect routine, blackandwhiteInk, is declared in drawing_effects.h.
#include <cstdint>
#include <vector>

namespace tq {

// Settings derived from the sliders: D, L and S are the sliders scaled from 0..100
// to 0..255 (exactly, halves to even).
struct BwInkSettings {
    int D = 0;           // level of details
    int L = 0;           // lighten / darken
    int S = 0;           // simplification
    int DetailTerm = 0;  // 192 - D
    int EdgeLimit = 0;   // 5 L - 75
    int LowSum = 0;      // a white pixel turns black at or below this weighted sum
    int HighSum = 0;     // a black pixel turns white at or above this weighted sum
};
BwInkSettings BwInkSettingsFor(int p1, int p2, int p3);

// One smoothing iteration over an ink plane of 0 (black) and 255 (white) bytes:
// every pixel weighs its 7 x 7 window with 7 - |dx| - |dy| (edges repeat); white
// turns black when the weighted sum is at most lowSum, black turns white when it is
// at least highSum. Writes the result into `out` and returns the number of changes.
int BwInkSmoothStep(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, int w, int h, int lowSum,
                    int highSum);

// The speck filter, in place and in row-major order: a pixel turns black when at
// least 5 of its 3 x 3 window (edges repeat, values as they are at that moment) are
// dark, else white.
void BwInkMajority(std::vector<uint8_t>& ink, int w, int h);

} // namespace tq
