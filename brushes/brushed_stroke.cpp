/*
 * Carries a finished stroke from its inputs to the new picture: find the crop around the mask,
 * compute the effect there, add the texture, cut by the mask and composite over the base. Running
 * out of memory on the way surfaces as bad_alloc, while a stroke beside the picture simply returns
 * with covered false.
 */
#include "brushes/brushed_stroke.h"

#include "brushes/brush_crop.h"
#include "brushes/brushed_compositing.h"
#include "engine/texture_overlay.h"

#include <QBuffer>

#include <new>

namespace tq {

QByteArray PatchMaskText(const SharedPicture& maskCrop) {
    if (!maskCrop) return {};
    QImage grey(maskCrop->size(), QImage::Format_ARGB32);
    if (grey.isNull()) throw std::bad_alloc();
    for (int y = 0; y < grey.height(); ++y) {
        const uint32_t* in = reinterpret_cast<const uint32_t*>(maskCrop->constScanLine(y));
        uint32_t* out = reinterpret_cast<uint32_t*>(grey.scanLine(y));
        // Multiplying by 0x010101 repeats the alpha in red, green and blue: alpha 0x80 becomes the
        // opaque grey 0xFF808080.
        for (int x = 0; x < grey.width(); ++x) out[x] = 0xFF000000u + PixA(in[x]) * 0x010101u;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!grey.save(&buffer, "PNG", 100)) return {};
    return png.toBase64();
}

BrushedStrokeResult RunBrushedStroke(const BrushedStrokeInput& in) {
    BrushedStrokeResult out;
    if (!in.base || !in.source || !in.mask) return out;
    BrushCrop crop;
    // From here on the mask is cut with the same baseCrop as the effect, so both line up pixel for
    // pixel.
    if (!BrushCropRect(in.base->size(), in.source->size(), in.maskBounds, crop)) return out;
    out.covered = true;
    out.at = crop.baseCrop.topLeft();
    int64_t work = 0;
    SharedPicture effectCrop =
        ProcessBrushTiles(in.base, in.source, in.mask, crop, in.effect, in.reach, in.key, work);
    if (!effectCrop) throw std::bad_alloc();
    // The texture goes on before masking, so it too shows only where the brush painted.
    if (!in.texture.isNull() && in.texture.width() > 0 && in.texture.height() > 0)
        ApplyTexture(effectCrop, in.texture, in.textureStrength, in.textureScale);
    const SharedPicture maskCrop = MakeSubset(in.mask, crop.baseCrop);
    const SharedPicture masked = MaskBrushedCrop(effectCrop, maskCrop);
    if (in.patchMask) out.patchMaskB64 = PatchMaskText(maskCrop);
    out.picture = CompositeBrushedCrop(in.base, masked, out.at.x(), out.at.y(), in.opacity);
    if (!out.picture) throw std::bad_alloc();
    return out;
}

} // namespace tq
