/*
 * Fills a canvas before any stroke is laid, either with an empty ground or with a picture to paint
 * over. PrepareStartCanvas puts its questions to the host inside one Synchronize call, whose
 * lambda hands the answers back through captured locals, and does the filling after that call.
 * FillEmptyGround chooses between white, transparent, and white within the outline of the shape
 * picture.
 */
#include "effects/painting/start_canvas.h"

#include "engine/effect_host.h"
#include "engine/kept_pictures.h"
#include "gfx/main_thread.h"

#include <QPainter>

namespace tq {

namespace {

void FillEmptyGround(QImage& dest, const SharedPicture& shape, EmptyGround ground) {
    const bool transparent = shape && HasTransparency(*shape);
    if (!transparent) {
        dest.fill(0xFFFFFFFFu);
        return;
    }
    if (ground == EmptyGround::TransparentOrWhite) {
        dest.fill(0u);
        return;
    }
    // White where the shape has any alpha.
    const QImage img = shape->format() == kPixelFormat ? *shape : shape->convertToFormat(kPixelFormat);
    // The loops below cover just the area common to both pictures, so this fill decides the rest:
    // a shape 80 wide on a canvas 100 wide leaves columns 80 to 99 transparent.
    dest.fill(0u);
    RowWriter rows(dest);
    const int w = std::min(dest.width(), img.width()), h = std::min(dest.height(), img.height());
    for (int y = 0; y < h; ++y) {
        const uint32_t* src = ConstRow(img, y);
        uint32_t* out = rows(y);
        for (int x = 0; x < w; ++x)
            if (PixA(src[x]) != 0) out[x] = 0xFFFFFFFFu;
    }
}

} // namespace

bool PrepareStartCanvas(QImage& dest, const SharedPicture& source, bool preview, const QRect& previewRect,
                        EmptyGround ground) {
    if (!HasEffectHost()) {
        FillEmptyGround(dest, source, ground);
        return true;
    }
    bool asked = false, doClear = true;
    SharedPicture windowSource, base;
    const SharedPicture brushBase = BrushBasePicture();
    Synchronize([&] {
        if (preview && !PreviewKeepsPicture(preview)) return;
        asked = true;
        HostDo([&](IEffectHost& host) {
            doClear = host.EraseBackground();
            if (doClear) windowSource = host.SourceImage();
            else if (host.CurrentImage()) base = brushBase ? brushBase : CurrentPictureFor(preview, previewRect);
        });
    });
    // Still false when the lambda returned early for a preview without a kept picture; doClear
    // then holds its initial value, not an answer from the host.
    if (!asked) {
        if (ground == EmptyGround::WhiteInShape) dest.fill(0xFFFFFFFFu);
        else dest.fill(0u);
        return true;
    }
    if (doClear) {
        FillEmptyGround(dest, windowSource, ground);
    } else if (base) {
        dest.fill(0u);
        QPainter p(&dest);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.drawImage(0, 0, *base);
    }
    return doClear;
}

} // namespace tq
