#pragma once
// The bridge between the effect engine and the classic painters: the source picture
// into a painter's picture and an alpha plane, where a preview crop or a brushed tile
// lies inside the whole picture, the style of the effect number, throttled progress
// with intermediate pictures, and the painting back into the destination.
#include "gfx/image.h"

#include <QImage>

#include <cstdint>
#include <functional>

namespace tq::classic {

// Where the working picture (w x h) lies inside the whole picture.
struct ClassicPlacement {
    int32_t RefLong = 0;  // the whole picture's longer side when the working one is a part of it
    int32_t OffX = 0, OffY = 0;
    int32_t FullW = 0, FullH = 0;  // FullW 0: not a part
};

// The placement of a w x h working picture. framed: a preview or a brushed-tile run
// whose whole picture (fullW x fullH) is known, with the working picture's top-left
// at (offX, offY). A working picture as long as the whole one is no part of it: its
// RefLong and FullW are 0 (the offsets and FullH stay).
ClassicPlacement PlaceClassicRun(int32_t w, int32_t h, bool framed, int32_t fullW, int32_t fullH, int32_t offX,
                                 int32_t offY);

// Paints classic-painter effect `effect` (507, 508, 600..611, 614) from `source` into `dest` with the
// user's parameters P1..P5 (0..100). Missing source or destination, or unreadable
// pixels, end the run silently with `dest` untouched. Cancellation and a stale preview
// raise the engine's silent abort (from the checks before and after the painter and
// from its progress). Throws an Exception for a number without a painter here.
void RunClassicPainter(const SharedPicture& source, QImage& dest, bool preview, int32_t effect, int32_t p1,
                       int32_t p2, int32_t p3, int32_t p4, int32_t p5);

// For tests: the millisecond clock the intermediate pictures are throttled by
// (TickCount32 when empty).
void SetClassicPainterClockForTesting(std::function<uint32_t()> clock);

// The effect entries of the number table: Abstract (507), Modern art (508), Classic oil
// (600), the styles 601-611 and the pop-art print (614).
template <int Effect>
void ClassicPainterEffect(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5,
                          bool preview) {
    RunClassicPainter(source, dest, preview, Effect, p1, p2, p3, p4, p5);
}

} // namespace tq::classic
