#pragma once
// Brushstrokes 2 (305): the values the effect derives from its parameters, its stamp
// blend over a row, a stroke's marks and error sums over a row, its way past a
// stroke's colour draws and the colours made from the states kept on that way.
#include <cstddef>
#include <cstdint>

class QImage;

namespace tq {

struct BrushStrokes2Settings {
    int lengthDivisor;   // D: stroke lengths are divided by it (28 at P1 0, 18 at P1 100)
    int threshold;       // random (not error-driven) attempts pass only when a draw below 290 reaches it
    int iterStep;        // attempts per 48,400 pixels and iteration
    float abstraction;   // the keep test's factor on the new error
    int saturation;      // the finishing saturation change, -100..100
};

BrushStrokes2Settings BrushStrokes2SettingsFor(int p1, int p2, int p3, int p4);

// Lays n stamp pixels over the row `dest`: where alpha[i] is 0 the pixel stays;
// elsewhere each of red, green and blue becomes (d x (255 - op) + op x c1) div 255
// with c1 = (c x alpha + d x (255 - alpha)) div 255 (c from colours[i], d the old
// value), and alpha becomes 255.
void BlendStampRow(uint32_t* dest, const uint32_t* colours, const uint8_t* alpha, int n, int op);

// Marks the n pixels a stamp row touches: touched[i] becomes nonzero where alpha[i] is.
void MarkStampTouches(uint8_t* touched, const uint8_t* alpha, int n);

// What a stroke did to the pixels it touched in a row: over the i < n with touched[i]
// nonzero, the sums of |dR| + |dG| + |dB| of before[i] and of after[i] against
// source[i], and how many such pixels there are.
struct StampErrorSums {
    int64_t before = 0, after = 0, count = 0;
};
StampErrorSums SumStampErrors(const uint32_t* before, const uint32_t* after, const uint32_t* source,
                              const uint8_t* touched, int n);

// The generator's state (seed * 134775813 + 1 per draw) after the draws that choose
// the colours of the tip pixels [x0, x1) x [y0, y1), row by row, without making the
// colours. Per pixel (x, y): an offset draw below x + y + 1, one more draw when that
// is a multiple of 3; a choice below 150; when the choice is not below `centreBelow`
// (the centre's colour is not taken), three more draws.
uint32_t SkipStampColourDraws(uint32_t seed, int x0, int y0, int x1, int y1, int centreBelow);

// As SkipStampColourDraws, keeping the generator's state before each pixel's draws in
// states[y * stride + x].
uint32_t RecordStampColourDraws(uint32_t seed, int x0, int y0, int x1, int y1, int centreBelow, uint32_t* states,
                                int stride);

// The colours the tip pixels [x0, x1) x [y0, y1) draw, each from the generator's state
// before its draws (states[y * stride + x], as RecordStampColourDraws keeps them), with
// the tip's pixel (0, 0) at (left, top) of `source` (the program's pixel format), into
// colours[y * stride + x]. Per pixel (x, y): an offset draw below x + y + 1; when it is
// a multiple of 3 the offset j is minus a draw below 20, else 25. Then a choice below
// 150: below `centreBelow` the colour is `centre`; otherwise a draw below 100 and two
// shifts dx, dy (below 7 minus 3 when that draw is below `wideBelow`, else below 3
// minus 1), and the colour is the source's pixel at (left + x + dx, top + y + dy) held
// inside the picture. Red, green and blue get j added (held in 0..255), alpha is 255.
// With `need` (needCount entries, placed as the colours), only the colours whose entry
// there is nonzero are sure to be made; the others may keep what they held.
void StampColoursFromStates(const uint32_t* states, int x0, int y0, int x1, int y1, int stride, const QImage& source,
                            int left, int top, int centreBelow, int wideBelow, uint32_t centre, uint32_t* colours,
                            const uint8_t* need = nullptr, size_t needCount = 0);

// How the strokes keep the pixels they touch first, for tests: as a run chooses (a list
// with a mark per picture pixel where a stroke's box could hold more pixels than the
// list, else the box's pixels with a mark per box pixel), or always one way. A stroke
// touches at most 151 tip areas and the list holds 200, so every way keeps the same
// pixels and paints the same picture. Read when a run starts.
enum class BrushStrokes2FirstTouches { Chosen, List, Box };
void SetBrushStrokes2FirstTouchesForTesting(BrushStrokes2FirstTouches way);
// How many strokes kept their first touches in the list since the process started.
int64_t BrushStrokes2ListStrokesForTesting();

} // namespace tq
