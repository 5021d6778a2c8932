#pragma once
// The brushstroke frame: a border of one colour and width around the picture, with a
// band of brush stamps along each inner edge of the border so that the picture
// dissolves into it. Every stamp takes the picture's colour (or the border's) where it
// lands; a greedy random search keeps every other stamp and, of the rest, those that
// bring the band closer to what the border and the picture edge look like there.
#include "gfx/image.h"
#include "gfx/random.h"

#include <cstdint>
#include <functional>

namespace tq {

struct BrushFrameResult {
    SharedPicture framed;     // the picture in its painted frame; nil when the painter stopped early
    QImage plainFrame;   // the border with its hole, without strokes
    bool transparent = false;  // the picture has transparency: border and ground are transparent
};

// Paints the frame. `rng` gives the random draws (five per stamp, in the order x, y,
// brush, angle, size). `progress` (may be empty) gets the percentages 5 .. 95 as the
// work goes on; `cancelled` (may be empty) is asked now and then and ends the work
// with an empty result when it says so. Colours are 0xAARRGGBB words.
BrushFrameResult PaintBrushFrame(const SharedPicture& picture, const SharedPicture& atlas, uint32_t borderColor,
                                 int borderWidth, int brushSize, LcgRandom& rng,
                                 const std::function<void(int)>& progress = {},
                                 const std::function<bool()>& cancelled = {});

// The picture in its frame, drawn from the calling thread's generator; the picture
// itself when the frame cannot be painted (no picture or atlas, no memory).
SharedPicture PaintBrushstrokesFrame(const SharedPicture& source, const SharedPicture& atlas, uint32_t borderColor,
                                int borderWidth, int brushSize);

// `source` on a frame-sized ground (transparent or white) under the plain frame: the
// picture later effects start from.
SharedPicture FramePlainly(const SharedPicture& source, const QImage& plainFrame, int borderWidth, bool transparent);

} // namespace tq
