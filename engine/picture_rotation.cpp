#include "engine/picture_rotation.h"

#include "gfx/parallel.h"
#include "gfx/resample.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace tq {

SharedPicture RotateImageQuarter(const SharedPicture& image, bool clockwise) {
    if (!image || image->isNull()) return nullptr;
    const QImage& src = *image;
    const int w = src.width(), h = src.height();
    // Every pixel is written below, so the surface needs no clearing.
    Surface dst(h, w, kPixelFormat);
    if (dst.isNull()) return nullptr;
    // Target row ty holds source column ty (clockwise) or W - 1 - ty (counter-
    // clockwise). Copied in 64 x 64 tiles so that reads and writes stay in cache.
    constexpr int kTile = 64;
    uchar* const dstBits = dst.bits();
    const qsizetype dstStride = dst.bytesPerLine();
    ParallelForBands(0, w, kTile, [&](int ty0, int ty1) {
        for (int sy0 = 0; sy0 < h; sy0 += kTile) {
            const int sy1 = std::min(h, sy0 + kTile);
            for (int sy = sy0; sy < sy1; ++sy) {
                const uint32_t* in = ConstRow(src, sy);
                const int tx = clockwise ? h - 1 - sy : sy;
                uchar* col = dstBits + static_cast<qsizetype>(tx) * 4;
                if (clockwise) {
                    for (int ty = ty0; ty < ty1; ++ty)
                        *reinterpret_cast<uint32_t*>(col + ty * dstStride) = in[ty];
                } else {
                    for (int ty = ty0; ty < ty1; ++ty)
                        *reinterpret_cast<uint32_t*>(col + ty * dstStride) = in[w - 1 - ty];
                }
            }
        }
    });
    return Snapshot(dst);
}

SharedPicture RotateImageFine(const SharedPicture& image, float angleDeg, bool fast, bool crop) {
    if (!image) return nullptr;
    // A negligible turn, or an angle that is not a number, leaves the picture as is.
    if (std::fabs(angleDeg) < 0.001f || !std::isfinite(angleDeg)) return image;
    if (image->isNull()) return nullptr;
    const int w = image->width(), h = image->height();
    int nw = 0, nh = 0;
    RotatedSize(w, h, angleDeg, crop, nw, nh);
    Surface dst = MakeSurface(nw, nh);
    if (dst.isNull()) return nullptr;
    // Centre of the picture onto the centre of the surface, turned in between.
    QTransform t;
    t.translate(nw / 2.0, nh / 2.0);
    t.rotate(angleDeg);
    t.translate(-w / 2.0, -h / 2.0);
    DrawImageTransformed(dst, *image, t, fast ? ResampleFilter::Nearest : ResampleFilter::Mitchell, 1.0f, true);
    return Snapshot(dst);
}

SharedPicture RotateImageFine(const SharedPicture& image, float angleDeg, bool crop) {
    return RotateImageFine(image, angleDeg, false, crop);
}

SharedPicture ResizedImage(const SharedPicture& image, int width, int height) {
    if (!image || image->isNull() || width <= 0 || height <= 0) return nullptr;
    return MakeImage(ResizeImage(*image, width, height, ResampleFilter::Mitchell));
}

} // namespace tq
