#pragma once
// SVG path data (the d attribute) to a path: the commands M L H V C S Q T A Z in their
// absolute and relative forms, implicit repeats (after a move they are lines), flags
// written without separators, arcs as cubic curves. An error ends the path: what came
// before it stays. Stateless; any thread.
#include <QPainterPath>

#include <string_view>

namespace tq {

QPainterPath ParseSvgPathData(std::string_view d);

} // namespace tq
