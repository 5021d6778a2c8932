#pragma once
// The bridge between the effect engine and the filter chain, and the effect routines
// of the watercolour (612) and illustration (613) looks, which run by number only.
#include "gfx/image.h"

#include <QImage>

#include <cstdint>

namespace tq {

// Filters `source` into `dest` with the sliders mapped for the look. A preview (and a
// brushed-tile run) is filtered at the whole picture's scale and places its dabs as
// the whole picture does: the preview at its crop's offset, a tile at the tile's.
// Missing source or destination, or unreadable pixels, end the run silently with
// `dest` untouched; cancellation raises the engine's silent abort within one chunk.
void RunFilterChain(const SharedPicture& source, QImage& dest, bool preview, bool illustration, int32_t p1,
                    int32_t p2, int32_t p3, int32_t p4, int32_t p5);

void ChainWatercolor(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);
void ChainIllustration(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5,
                       bool preview);

} // namespace tq
