/*
 * Paints one gallery tile in layers: rounded background, fitted picture, then the source dot. The
 * picture is scaled afresh on each paint, so replacing it needs just a repaint.
 */
#include "app/gallery/gallery_thumbnail.h"

#include "core/theme_colors.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tq {

GalleryThumbnail::GalleryThumbnail(QWidget* parent, const QImage& thumbnail, bool isSource)
    : QWidget(parent), thumbnail_(thumbnail), isSource_(isSource) {
    setFixedSize(kSide, kSide);
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
}

void GalleryThumbnail::SetThumbnail(const QImage& thumbnail) {
    thumbnail_ = thumbnail;
    update();
}

void GalleryThumbnail::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 15, 15);
    p.fillPath(shape, ToQColor(ThemeColor(0xFF111827)));
    // With no callback set, the tile counts as open; a closed strip leaves the bare background.
    if (Expanded && !Expanded()) return;
    // A null image has zero sides, which the scale would divide by.
    if (!thumbnail_.isNull()) {
        p.setClipPath(shape);
        // The smaller ratio keeps the whole picture visible: 204 x 100 gives min(0.5, 1.02) = 0.5,
        // so 102 x 50, drawn 26 down.
        const double scale = std::min(double(width()) / thumbnail_.width(), double(height()) / thumbnail_.height());
        const QSizeF size(thumbnail_.width() * scale, thumbnail_.height() * scale);
        const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, thumbnail_);
        p.setClipping(false);
    }
    if (isSource_) {
        p.setPen(QPen(Qt::white, 1));
        p.setBrush(QColor::fromRgba(0xFF87CEFA));
        p.drawEllipse(QRectF(width() / 2.0 - 5, 2, 10, 10));
    }
}

} // namespace tq
