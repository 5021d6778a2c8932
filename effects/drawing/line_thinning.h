#pragma once
// Thinning of a line mask to one-pixel centre lines (the two-sub-pass parallel
// method of Zhang and Suen), recording for every removed pixel the pass that
// peeled it off, so callers can read a line's half width back.
#include <cstdint>
#include <vector>

namespace tq {

// `lineMask` (width * height, row-major; non-zero = foreground) is thinned in
// place: removed pixels become 0, kept ones keep their value. `passMap` is resized
// to width * height (new entries 0); each removed pixel gets the pass that removed
// it (at most 255). Stops after a pass that removed nothing or after `maxIter`
// passes. The outer border rows and columns are never changed. Nothing is thinned
// when width or height is 2 or less, or when `lineMask` is shorter than the picture.
void PenThin(std::vector<uint8_t>& lineMask, std::vector<uint8_t>& passMap, int width, int height, int maxIter);
// The same on planes held elsewhere: both width * height entries; removed pixels get
// their pass in `passMap`, its other entries are left as they are.
void PenThin(uint8_t* lineMask, uint8_t* passMap, int width, int height, int maxIter);

} // namespace tq
