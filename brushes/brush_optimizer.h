#pragma once
// The brush optimizer without its widgets: each imported tip (a 256 x 256 coverage
// mask) is turned so that its smallest enclosing rectangle lies level, long side
// horizontal, and cropped to it. A run shows each tip turning through half a turn
// (0.9 degree per millisecond), then its stamp for 80 ms, unless the display is
// skipped; the stamps are made all the same.
#include "effects/oldpaint/op_brush.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tq {

using BrushMask = std::vector<uint8_t>;  // kOptimizerMaskSide^2 bytes, row-major

inline constexpr int kOptimizerMaskSide = 256;
inline constexpr int kOptimizerPreviewWidth = 496;
inline constexpr int kOptimizerPreviewHeight = 240;
inline constexpr int kOptimizerPauseMs = 80;

// The stamp of one mask: turned and cropped to its outline. None for a mask with no
// byte above 7 (or not 256 x 256).
std::optional<OPBrush> OptimizedStamp(const BrushMask& mask);

// The turning display's angle in whole degrees after `elapsedMs`: 0.9 a millisecond,
// truncated ((ms * 180) div 200); the display ends once it reaches 180.
int TurnDegrees(int64_t elapsedMs);

// The preview of a stamp: 496 x 240, pixel (x, y) white at the coverage c of stamp
// pixel (x * W div 496, y * H div 240), all four bytes c (premultiplied), whatever
// the stamp's proportions. Transparent for a stamp without pixels.
QImage StampPreview(const OPBrush& stamp);

// The share of the stamp's rectangle the coverage fills, in percent: sum of coverage
// * 100 / (W * 255 * H), to the nearest integer, halves to even. 0 without pixels.
int StampFillPercent(const OPBrush& stamp);

// "Brush %d of %d: %d%% filled (Esc to skip)" with index + 1, count and the stamp's
// fill, translated.
QString OptimizerInfoText(int index, int count, int fillPercent);

// What a run talks to: the skip flag, the display, the event loop and the clock.
struct BrushOptimizerHooks {
    std::function<bool()> skip;                                      // Esc or Skip seen
    std::function<void(const OPBrush& stamp, int index, int count)> show;
    std::function<void()> serveEvents;                                // one pass of the event loop
    std::function<int64_t()> clockMs;                                 // monotonic; a steady clock when unset
    std::function<void(int ms)> sleepMs;                              // a sleep of the thread when unset
};

// Prepares every mask in order (a mask without a byte above 7 gives no stamp and is not
// shown, but counts among the masks the display numbers) and returns the stamps. Until
// skip() answers true, each tip turns on screen and its stamp shows for 80 ms; the
// event loop is served only there. Logs "Brush optimiser: %d brushes in %d ms".
OPBrushList RunBrushOptimizer(const std::vector<BrushMask>& masks, const BrushOptimizerHooks& hooks);

} // namespace tq
