/*
 * Composes two pictures on a fresh surface of the base's size and returns a snapshot of it,
 * falling back to the base at each step that can fail.
 */
#include "scripting/script_blend.h"

#include "gfx/resample.h"

namespace tq {

SharedPicture BlendScriptImages(const SharedPicture& base, const SharedPicture& over, QPainter::CompositionMode mode,
                                float opacity) {
    if (!base || !over) return base;
    Surface surface = MakeSurface(base->width(), base->height());
    if (surface.isNull()) return base;
    QImage top = *over;
    if (over->size() != base->size()) {
        top = ResizeImage(*over, base->width(), base->height(), ResampleFilter::Mitchell);
        if (top.isNull()) return base;
    }
    {
        // The painter's scope ends before the snapshot, so drawing is finished by then. Source
        // mode copies the base with its alpha instead of blending it.
        QPainter painter(&surface);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, *base);
        painter.setCompositionMode(mode);
        painter.setOpacity(opacity);
        painter.drawImage(0, 0, top);
    }
    const SharedPicture result = Snapshot(surface);
    return result ? result : base;
}

} // namespace tq
