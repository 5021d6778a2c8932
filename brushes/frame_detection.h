#pragma once
// A uniform frame around a picture (a passe-partout, a border of one colour): the
// smart eraser neither reads nor writes it.
#include <QImage>
#include <QRect>

namespace tq {

// The picture minus a frame found on both opposite sides (top and bottom, left and
// right); a frame on one side only changes nothing. Each side is scanned up to 3/8
// of the picture inward over the middle half of each line; the innermost boundary
// between uniform lines of different colour, or from a uniform line to a line
// mostly unlike it, wins.
QRect FrameInnerRect(const QImage& image);

} // namespace tq
