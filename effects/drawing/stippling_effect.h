#pragma once
// Pieces of the stippling effect (effect 201) that are worth testing on their own.
// The effect routine, Stippling, is declared in drawing_effects.h.
namespace tq {

// Cell size in pixels for the "dot size" slider: Round(7 P2 / 100) + 1 (1 .. 8 over
// 0 .. 100), never below 1.
int StipplingDotCell(int p2);

// Lo when Lo > V, else Hi when V > Hi, else V.
inline float ClampSingle(float v, float lo, float hi) { return lo > v ? lo : (v > hi ? hi : v); }

} // namespace tq
