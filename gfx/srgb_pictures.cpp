/*
 * Converts a picture in place to untagged sRGB, or tags it sRGB for writing; null pictures are
 * left alone.
 */
#include "gfx/srgb_pictures.h"

#include <QColorSpace>

namespace tq {

void ConvertToSrgb(QImage& picture) {
    if (picture.isNull()) return;
    const QColorSpace own = picture.colorSpace();
    static const QColorSpace kSrgb(QColorSpace::SRgb);
    if (own.isValid() && own != kSrgb) picture.convertToColorSpace(kSrgb);
    // Comes last because the conversion reads the old tag.
    picture.setColorSpace(QColorSpace());
}

void TagAsSrgb(QImage& picture) {
    static const QColorSpace kSrgb(QColorSpace::SRgb);
    if (!picture.isNull() && picture.colorSpace() != kSrgb) picture.setColorSpace(kSrgb);
}

} // namespace tq
