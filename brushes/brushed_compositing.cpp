/*
 * Cuts the effect result to the mask's shape and lays it over a full copy of the base, each step
 * painting into a new surface so the inputs stay unchanged.
 */
#include "brushes/brushed_compositing.h"

#include <QPainter>

namespace tq {

SharedPicture MaskBrushedCrop(const SharedPicture& crop, const SharedPicture& maskCrop) {
    if (!crop) return nullptr;
    Surface out = MakeSurface(crop->width(), crop->height());
    if (out.isNull()) return nullptr;
    QPainter p(&out);
    p.drawImage(0, 0, *crop);
    if (maskCrop) {
        // DestinationIn scales what is already painted by the mask's alpha: at alpha 128 about
        // half of the crop's colour and alpha remains.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, *maskCrop);
    }
    p.end();
    return Snapshot(out);
}

SharedPicture CompositeBrushedCrop(const SharedPicture& base, const SharedPicture& masked, int x, int y,
                                   float opacity) {
    if (!base) return nullptr;
    Surface out = MakeSurface(base->width(), base->height());
    if (out.isNull()) return nullptr;
    QPainter p(&out);
    // Source mode copies the base's alpha as it is instead of blending it.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, *base);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // With no masked crop or zero opacity the result is a plain copy of the base.
    if (masked && opacity > 0.0f) {
        p.setOpacity(std::min(1.0f, opacity));
        p.drawImage(x, y, *masked);
    }
    p.end();
    return Snapshot(out);
}

} // namespace tq
