#pragma once
// A 64-bit number for a picture, given the first time it is asked for and never given
// to another picture, even after this one is gone (addresses are reused; these
// numbers are not). For caches keyed by picture.
#include "gfx/image.h"

#include <cstdint>

namespace tq {

// The picture's id; 0 for nil. Any thread.
uint64_t PictureId(const SharedPicture& picture);

} // namespace tq
