#pragma once
// Putting a picture frame around a picture: finding the frame's transparent opening,
// the framed size, and the framed picture itself (margin colour band, the picture
// unscaled, the frame laid over as a nine-patch that keeps its border widths). The
// frame panel's preview draws with the same opening and nine-patch, so it shows what
// applying the frame makes. No widgets; any thread.
#include "gfx/image.h"

#include <QRectF>
#include <QSize>

#include <cstdint>
#include <stdexcept>

class QPainter;

namespace tq {

// The opening in frame pixels: columns left..right-1, rows top..bottom-1.
struct FrameOpening {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool IsOpen() const { return left < right && top < bottom; }
    // Border widths of a frame of `frame` size with this opening.
    int BorderLeft() const { return left; }
    int BorderTop() const { return top; }
    int BorderRight(QSize frame) const { return frame.width() - right; }
    int BorderBottom(QSize frame) const { return frame.height() - bottom; }
};

// A pixel whose alpha is at least this counts as part of the frame.
constexpr int kFrameOpaqueAlpha = 251;

// Scans the centre row (cy = height div 2) outwards from cx = width div 2 and the
// centre column outwards from cy: the first opaque pixel on the left sets left = x + 1,
// on the right right = x, above top = y + 1, below bottom = y; an axis without one
// keeps the frame's edges. A null frame gives an empty opening.
FrameOpening DetectFrameOpening(const QImage& frame);

// A framing that cannot be made; what() is the reason shown to the user.
class FramingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The framed pictures are refused (as out of memory) above this many bytes.
constexpr int64_t kMaxFramedPictureBytes = int64_t(8) << 30;

// The size of `picture` framed with `margin` inside a frame with these borders:
// 2m + w + left + right by 2m + h + top + bottom. Throws FramingError "Invalid framed
// image dimensions." when the margin is negative or a side is below 1 or beyond
// 2^31 - 1, and "Not enough memory for the framed image." when the picture would need
// more than kMaxFramedPictureBytes.
QSize FramedSize(QSize picture, QSize frame, const FrameOpening& opening, int margin);

// `picture` framed: a transparent surface of FramedSize, the rectangle inside the
// frame (one pixel larger on every side) filled with `marginColor` (0xAARRGGBB, not
// premultiplied), the picture drawn unscaled at (m + left, m + top), then the frame as
// a nine-patch over the whole. Throws FramingError "The selected frame has no
// transparent opening at its center." for a closed opening, the messages of
// FramedSize, and "Not enough memory for the framed image." when the surface cannot
// be had.
SharedPicture FramePicture(const SharedPicture& picture, const QImage& frame, const FrameOpening& opening, int margin,
                           uint32_t marginColor);

// Draws `frame` over `target` as a nine-patch around `opening`: the corners at their
// pixel size, the edges stretched along their length, the centre stretched, with
// linear filtering (unscaled patches are plain copies).
void DrawFrameNinePatch(QPainter& painter, const QRectF& target, const QImage& frame, const FrameOpening& opening);

} // namespace tq
