/*
 * Keeps the pan and zoom of the preview and turns them into the visible part, which is then cut
 * from the picture and textured. CentreOnce has to run before Visible for the first picture to
 * appear centred; Wheel changes pan and zoom together. TexturedPreviewPart works in picture
 * pixels, so scaling to the target is left to whoever draws it.
 */
#include "workflow/texture_preview.h"

#include "engine/texture_overlay.h"
#include "gfx/rounding.h"
#include "workflow/panel_numbers.h"

#include <algorithm>

namespace tq {

void TexturePreviewView::CentreOnce(QSizeF box, QSize picture) {
    if (!firstDraw) return;
    firstDraw = false;
    pan = QPointF((box.width() - picture.width()) * 0.5, (box.height() - picture.height()) * 0.5);
}

void TexturePreviewView::Wheel(bool up, QSizeF box) {
    const double old = zoom;
    zoom = std::clamp(up ? zoom * kTextureWheelStep : zoom / kTextureWheelStep, kTexturePreviewZoomMin,
                      kTexturePreviewZoomMax);
    // Taken from the clamped zoom, so at a limit r is 1 and the pan stays put. In a box 400 wide,
    // pan 100 and r = 1.1 give 200 - 1.1 * 100 = 90.
    const double r = zoom / old;
    const QPointF c(box.width() / 2, box.height() / 2);
    pan = c - r * (c - pan);
}

TexturePreviewPart TexturePreviewView::Visible(QSizeF box, QSize picture) const {
    TexturePreviewPart part;
    const double z = zoom;
    const double sx0 = -pan.x() / z, sy0 = -pan.y() / z;
    const double sx1 = sx0 + box.width() / z, sy1 = sy0 + box.height() / z;
    const QRectF s(QPointF(std::max(0.0, sx0), std::max(0.0, sy0)),
                   QPointF(std::min<double>(picture.width(), sx1), std::min<double>(picture.height(), sy1)));
    part.source = s;
    part.target = QRectF(QPointF((s.left() - sx0) * z, (s.top() - sy0) * z),
                         QPointF(z * (s.right() - sx0), z * (s.bottom() - sy0)));
    // A picture panned wholly out of the box leaves a negative extent, which becomes 0 here.
    part.width = std::max(0, RoundI(s.width()));
    part.height = std::max(0, RoundI(s.height()));
    return part;
}

double WheelTextureScale(double scale, bool up) {
    return std::clamp(up ? scale * kTextureWheelStep : scale / kTextureWheelStep, kTextureScaleMin, kTextureScaleMax);
}

TextureLuma MakeTextureLuma(const QImage& texture) {
    TextureLuma luma;
    luma.table = BitmapToLumaArray(texture, luma.mean);
    return luma;
}

QImage TexturedPreviewPart(const SharedPicture& picture, const TexturePreviewPart& part, const TextureLuma& luma,
                           double strength, double scale) {
    if (!picture || part.width < 1 || part.height < 1) return QImage();
    // Unscaled: a plain copy of the visible pixels.
    const QRect rect(RoundI(part.source.left()), RoundI(part.source.top()), part.width, part.height);
    // Rounding corner and size separately can reach a pixel past the picture, which copy() would
    // fill in as transparent.
    QImage surface = picture->copy(rect.intersected(picture->rect()));
    if (surface.isNull()) return surface;
    if (!luma.Empty())
        OverlayTexture(surface, luma.table, luma.mean, RoundI(HeldStrength(strength)),
                       float(HeldTextureScale(scale)), 0);
    return surface;
}

} // namespace tq
