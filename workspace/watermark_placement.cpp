/*
 * Converts a watermark's place between result pixels and fractions of the result, so that one
 * remembered on one picture can be put on another of a different size. Scale is result pixels per
 * watermark pixel throughout, and positions are the unturned top-left corner, worked out from the
 * centre. The last two functions prepare the pictures themselves.
 */
#include "workspace/watermark_placement.h"

#include <algorithm>

namespace tq {

WmPlacement InitialWatermarkPlacement(QSize wm, int resultW, QPointF centre) {
    WmPlacement p;
    // A watermark 500 wide on a result 1000 wide gets 0.25 * 1000 / 500 = 0.5 and covers 250
    // pixels.
    p.scale = std::min(1.0, 0.25 * resultW / wm.width());
    p.pos = centre - QPointF(wm.width(), wm.height()) * p.scale / 2;
    return p;
}

WmMemory RememberWatermarkPlacement(const WmPlacement& p, QSize wm, QSize result) {
    WmMemory m;
    m.centre = QPointF((p.pos.x() + wm.width() * p.scale / 2) / result.width(),
                       (p.pos.y() + wm.height() * p.scale / 2) / result.height());
    m.relW = wm.width() * p.scale / result.width();
    m.alpha = p.alpha;
    m.angle = p.angle;
    return m;
}

WmPlacement RestoreWatermarkPlacement(const WmMemory& m, QSize wm, QSize result) {
    const double W = wm.width(), H = wm.height();
    double s = m.relW * result.width() / W;
    s = std::max(s, 12.0 / W);
    // The upper limit comes last and wins on results narrower than 6 pixels, where twice the width
    // is below 12.
    s = std::min(s, 2.0 * result.width() / W);
    WmPlacement p;
    p.scale = s;
    p.pos = QPointF(m.centre.x() * result.width() - W * s / 2, m.centre.y() * result.height() - H * s / 2);
    p.alpha = m.alpha;
    p.angle = m.angle;
    return p;
}

double ResizedWatermarkScale(double startScale, double growth, double zoom, int wmWidth, int resultW) {
    // Growth 30 at zoom 1.5 is 20 result pixels and widens the watermark by 40; at 200 wide the
    // scale rises by 0.2.
    double s = startScale + (2 * growth / zoom) / wmWidth;
    s = std::max(s, 12.0 / wmWidth);
    if (resultW > 0) s = std::min(s, 2.0 * resultW / wmWidth);
    return s;
}

double ResizedTextSize(double startSize, double growth, double zoom) {
    return std::clamp(startSize + 0.3 * growth / zoom, 8.0, 500.0);
}

QImage TrimTransparentMargins(const QImage& picture) {
    const QImage img = picture.format() == QImage::Format_ARGB32_Premultiplied
                           ? picture
                           : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The box starts inside out, so the first pixel found sets all four sides and right stays -1
    // when there is none.
    int left = img.width(), top = img.height(), right = -1, bottom = -1;
    for (int y = 0; y < img.height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if ((row[x] >> 24) > 8) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0) return picture;
    const QRect box(QPoint(left, top), QPoint(right, bottom));
    if (box == picture.rect()) return picture;
    return picture.copy(box);
}

QImage ProgressiveDownscale(const QImage& picture, int width) {
    QImage img = picture;
    // From 1000 towards 120 the widths are 500, 250 and 125; half of that, 62, would be too small.
    while (width > 0 && img.width() / 2 >= width) {
        img = img.scaled(img.width() / 2, std::max(1, img.height() / 2), Qt::IgnoreAspectRatio,
                         Qt::SmoothTransformation);
    }
    return img;
}

} // namespace tq
