/*
 * Does the arithmetic and the drawing of a tiled gallery without holding any state. Tile positions
 * follow from the index and a column count that the caller passes in, so the same count must go to
 * the height, top and target functions. The picture helpers convert to kPixelFormat before they
 * read or scale pixels.
 */
#include "workflow/panel_gallery.h"

#include "gfx/image.h"
#include "gfx/resample.h"
#include "gfx/rounding.h"

#include <QPainter>

#include <algorithm>

namespace tq {

int GalleryColumns(double width) {
    if (width < kGalleryTilePitch) return 1;
    // Rounds to the nearest count, not down: a width of 330 gives 3 columns (2.54), though three
    // pitches take 390.
    const int c = RoundI(width / kGalleryTilePitch);
    return c > 0 ? c : 1;
}

int GalleryContentHeight(int count, int columns) {
    if (count <= 0) return 0;
    columns = std::max(1, columns);
    return (count + columns - 1) / columns * kGalleryTilePitch;
}

int GalleryTileTop(int index, int columns) { return index / std::max(1, columns) * kGalleryTilePitch; }

int GalleryTarget(int current, int count, int delta, bool vertical, int columns) {
    if (count <= 0) return -1;
    if (current < 0) return 0;
    // With 5 tiles in 3 columns, one row down from tile 1 reaches 4, but from tile 2 it gives 5
    // and so -1.
    const int target = current + delta * (vertical ? std::max(1, columns) : 1);
    return target >= 0 && target < count ? target : -1;
}

int ScrollTileIntoView(int top, int height, int offset, int viewHeight, int contentHeight) {
    if (top < offset) offset = top;
    else if (top + height > offset + viewHeight) offset = top + height - viewHeight;
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow;
    // content shorter than the view ends at offset 0.
    return std::clamp(offset, 0, std::max(0, contentHeight - viewHeight));
}

QImage MakeScaledThumb(const QImage& picture, int maxSize) {
    if (picture.isNull() || picture.width() < 1 || picture.height() < 1) return QImage();
    const double scale = double(maxSize) / std::max(picture.width(), picture.height());
    const QImage src = picture.convertToFormat(kPixelFormat);
    if (scale >= 1) return src.copy();
    // The lower bound of 1 keeps very flat pictures valid: 1000 x 2 at maxSize 100 would round to
    // a height of 0.
    const int w = std::max(1, RoundI(scale * picture.width()));
    const int h = std::max(1, RoundI(scale * picture.height()));
    return ResizeImage(src, w, h, ResampleFilter::Mitchell);
}

bool IsBorderlessFrame(const QImage& frame) {
    if (frame.isNull() || frame.width() < 1 || frame.height() < 1) return false;
    const QImage img = frame.convertToFormat(kPixelFormat);
    const int cy = img.height() / 2, cx = img.width() / 2;
    const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(cy));
    for (int x = 0; x < img.width(); ++x)
        if (qAlpha(row[x]) > 200) return false;
    for (int y = 0; y < img.height(); ++y)
        if (qAlpha(reinterpret_cast<const QRgb*>(img.constScanLine(y))[cx]) > 200) return false;
    return true;
}

QImage MakeMatThumbnail(double m, QSize picture, uint32_t colour) {
    constexpr int kSide = kThumbnailMaxSize;
    QImage out(kSide, kSide, kPixelFormat);
    out.fill(Qt::transparent);
    const double W = picture.width() > 0 ? picture.width() : 1, H = picture.height() > 0 ? picture.height() : 1;
    // A margin of 100 around a picture 800 wide gives 100 / 1000 = 0.1, an inset of 24 pixels on
    // each side.
    const double fx = m > 0 ? m / (2 * m + W) : 0, fy = m > 0 ? m / (2 * m + H) : 0;
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(0, 0, kSide, kSide), QColor::fromRgba(colour));
    const QRectF inner = QRectF(0, 0, kSide, kSide).adjusted(fx * kSide, fy * kSide, -fx * kSide, -fy * kSide);
    if (!inner.isEmpty()) {
        // Clear erases what the mat fill painted; a transparent fill drawn with SourceOver would
        // leave it as it was.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.fillRect(inner, Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    p.setPen(QPen(QColor(0xA9, 0xA9, 0xA9), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(1, 1, kSide - 2, kSide - 2));
    if (!inner.isEmpty()) p.drawRect(inner);
    return out;
}

} // namespace tq
