#pragma once
// Brushstrokes 2 (305): the values the effect derives from its parameters.
namespace tq {

struct BrushStrokes2Settings {
    int lengthDivisor;   // D: stroke lengths are divided by it (28 at P1 0, 18 at P1 100)
    int threshold;       // random (not error-driven) attempts pass only when a draw below 290 reaches it
    int iterStep;        // attempts per 48,400 pixels and iteration
    float abstraction;   // the keep test's factor on the new error
    int saturation;      // the finishing saturation change, -100..100
};

BrushStrokes2Settings BrushStrokes2SettingsFor(int p1, int p2, int p3, int p4);

} // namespace tq
