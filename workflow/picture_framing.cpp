/*
 * Builds a framed picture in steps that share one FrameOpening: the opening is measured on the
 * frame's two centre lines, its borders are added to the picture and margin to get the output
 * size, and the layers are then painted back to front. The opening must belong to the same frame
 * image that is passed on later, because the right and bottom borders are worked out from that
 * image's size. Failures leave as FramingError.
 */
#include "workflow/picture_framing.h"

#include <QPainter>

#include <limits>

namespace tq {

namespace {

// Reads the row as 32-bit QRgb without checking format or bounds, so DetectFrameOpening converts
// the image first.
bool Opaque(const QImage& img, int x, int y) {
    return qAlpha(reinterpret_cast<const QRgb*>(img.constScanLine(y))[x]) >= kFrameOpaqueAlpha;
}

} // namespace

FrameOpening DetectFrameOpening(const QImage& frame) {
    FrameOpening o;
    if (frame.isNull() || frame.width() < 1 || frame.height() < 1) return o;
    // Alpha is the same premultiplied or not.
    const QImage img = frame.format() == QImage::Format_ARGB32_Premultiplied || frame.format() == QImage::Format_ARGB32
                           ? frame
                           : frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int fw = img.width(), fh = img.height(), cx = fw / 2, cy = fh / 2;
    o.right = fw;
    o.bottom = fh;
    // Both scans of an axis start on the centre pixel itself, so an opaque centre closes the
    // opening: with fw = 100, left becomes 51 and right 50, and IsOpen() is false.
    for (int x = cx; x >= 0; --x)
        if (Opaque(img, x, cy)) { o.left = x + 1; break; }
    for (int x = cx; x < fw; ++x)
        if (Opaque(img, x, cy)) { o.right = x; break; }
    for (int y = cy; y >= 0; --y)
        if (Opaque(img, cx, y)) { o.top = y + 1; break; }
    for (int y = cy; y < fh; ++y)
        if (Opaque(img, cx, y)) { o.bottom = y; break; }
    return o;
}

QSize FramedSize(QSize picture, QSize frame, const FrameOpening& o, int margin) {
    // Summed in 64 bits so that large sides reach the range check unwrapped. An 800 wide picture
    // with margin 10 and borders of 40 gives 20 + 800 + 80 = 900.
    const int64_t w = 2 * int64_t(margin) + picture.width() + o.BorderLeft() + o.BorderRight(frame);
    const int64_t h = 2 * int64_t(margin) + picture.height() + o.BorderTop() + o.BorderBottom(frame);
    constexpr int64_t kMaxSide = std::numeric_limits<int32_t>::max();
    if (margin < 0 || w < 1 || h < 1 || w > kMaxSide || h > kMaxSide)
        throw FramingError("Invalid framed image dimensions.");
    // Checked before anything is allocated; the product cannot overflow 64 bits here.
    if (w * h * 4 > kMaxFramedPictureBytes) throw FramingError("Not enough memory for the framed image.");
    return QSize(int(w), int(h));
}

void DrawFrameNinePatch(QPainter& p, const QRectF& target, const QImage& frame, const FrameOpening& o) {
    if (frame.isNull()) return;
    const QSize fs = frame.size();
    const double L = o.BorderLeft(), T = o.BorderTop(), R = o.BorderRight(fs), B = o.BorderBottom(fs);
    const int sx[4] = {0, o.left, o.right, fs.width()};
    const int sy[4] = {0, o.top, o.bottom, fs.height()};
    // Borders of 40 on a target from 0 to 900 cut it at 0, 40, 860 and 900.
    const double dx[4] = {target.left(), target.left() + L, target.right() - R, target.right()};
    const double dy[4] = {target.top(), target.top() + T, target.bottom() - B, target.bottom()};
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            const QRect src(sx[i], sy[j], sx[i + 1] - sx[i], sy[j + 1] - sy[j]);
            const QRectF dst(QPointF(dx[i], dy[j]), QPointF(dx[i + 1], dy[j + 1]));
            // A border of zero width has nothing to draw, and a target narrower than its two
            // borders gives the middle a negative width; both are skipped.
            if (src.width() <= 0 || src.height() <= 0 || dst.width() <= 0 || dst.height() <= 0) continue;
            p.drawImage(dst, frame, src);
        }
    }
    p.restore();
}

SharedPicture FramePicture(const SharedPicture& picture, const QImage& frame, const FrameOpening& o, int margin,
                           uint32_t marginColor) {
    if (!picture || frame.isNull()) throw FramingError("Invalid framed image dimensions.");
    if (!o.IsOpen()) throw FramingError("The selected frame has no transparent opening at its center.");
    const QSize size = FramedSize(picture->size(), frame.size(), o, margin);
    Surface surface = MakeSurface(size.width(), size.height());
    if (surface.isNull()) throw FramingError("Not enough memory for the framed image.");
    const int W = size.width(), H = size.height();
    const int L = o.BorderLeft(), T = o.BorderTop(), R = o.BorderRight(frame.size()), B = o.BorderBottom(frame.size());
    {
        // The inner block ends the painter before the surface is moved into MakeImage.
        QPainter p(&surface);
        // The margin band: the area inside the frame, one pixel larger on every side.
        p.fillRect(QRect(QPoint(L - 1, T - 1), QPoint(W - R, H - B)), QColor::fromRgba(marginColor));
        p.drawImage(QPoint(margin + L, margin + T), *picture);
        // Drawn last, so the frame covers the band's extra pixel.
        DrawFrameNinePatch(p, QRectF(0, 0, W, H), frame, o);
    }
    SharedPicture result = MakeImage(std::move(surface));
    if (!result) throw FramingError("Not enough memory for the framed image.");
    return result;
}

} // namespace tq
