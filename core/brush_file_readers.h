#pragma once
// Brush lists, as the brush file readers (brushes/abr_reader.h,
// brushes/affinity_brush_reader.h) and the brush loading fill them.
#include "gfx/image.h"

#include <functional>
#include <vector>

namespace tq {

// A list of brush tips; each tip is a picture whose alpha is the brush mark.
using BrushList = std::vector<SharedPicture>;
// Called after each appended tip; false asks the reader to stop.
using BrushReport = std::function<bool()>;

} // namespace tq
