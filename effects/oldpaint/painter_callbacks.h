#pragma once
// The callbacks the painters call on the thread that runs them (never from a team
// or background worker): progress with the current canvas, and the report of every
// laid stroke for the vector output.
#include "effects/oldpaint/op_image.h"

#include <QPointF>

#include <array>
#include <cstdint>
#include <functional>

namespace tq {

// Percent 0..100 and the painter's canvas so far (read-only; it may be larger than
// the picture, whose top-left part it holds). May throw the engine's silent abort.
using OPProgress = std::function<void(int32_t percent, const OPImage& canvas)>;

// A stroke's four corners (unrounded) and its colour, red in bits 16-23, green in
// 8-15, blue in 0-7.
using OPStrokeProc = std::function<void(const std::array<QPointF, 4>& corners, uint32_t colour)>;

} // namespace tq
