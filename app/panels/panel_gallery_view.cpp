/*
 * Shows named thumbnails in a scrolling grid drawn on a single content widget, with no widget per
 * tile. Painting, hit testing and scrolling all take positions from TileRect, which derives them
 * from the index and the viewport width, so they cannot disagree. Clicks and Navigate both end in
 * Select, which scrolls, repaints and emits the signal. Replacing the tiles or clearing the
 * selection emits nothing.
 */
#include "app/panels/panel_gallery_view.h"

#include "workflow/panel_gallery.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace tq {

PanelGalleryView::PanelGalleryView(QWidget* parent, bool tiled) : QScrollArea(parent), tiled_(tiled) {
    setObjectName(QStringLiteral("galleryScrollBox"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("galleryTiles"));
    content_->setCursor(Qt::PointingHandCursor);
    content_->installEventFilter(this);
    setWidget(content_);
    // Relayout sets the content size itself. setWidget has already made the scroll area the owner
    // of content_.
    setWidgetResizable(false);
    // Has to follow the creation of content_, which SetPlateColor repaints.
    SetPlateColor(plate_);
}

void PanelGalleryView::SetPlateColor(const QColor& colour) {
    plate_ = colour;
    viewport()->setAutoFillBackground(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, colour);
    viewport()->setPalette(pal);
    content_->update();
}

void PanelGalleryView::SetTiles(std::vector<Tile> tiles) {
    tiles_ = std::move(tiles);
    selected_ = -1;
    Relayout();
}

// An index outside the current tiles is ignored. Only the one tile is repainted, so thumbnails can
// be filled in singly at little cost.
void PanelGalleryView::SetThumbnail(int index, const QImage& thumbnail) {
    if (index < 0 || index >= Count()) return;
    tiles_[size_t(index)].thumbnail = thumbnail;
    content_->update(TileRect(index));
}

// With duplicate names the first tile wins; the comparison is case-sensitive.
int PanelGalleryView::IndexOf(const QString& name) const {
    for (int i = 0; i < Count(); ++i)
        if (tiles_[size_t(i)].name == name) return i;
    return -1;
}

int PanelGalleryView::Columns() const { return GalleryColumns(viewport()->width()); }

QRect PanelGalleryView::TileRect(int index) const {
    const int c = Columns();
    // With 3 columns, tile 7 falls in column 1, so its left edge is one pitch plus the 5-pixel
    // inset. The column count must be at least 1 for the remainder to be defined.
    return QRect(index % c * kGalleryTilePitch + 5, GalleryTileTop(index, c) + 5, kGalleryTileSize, kGalleryTileSize);
}

void PanelGalleryView::Relayout() {
    const int c = Columns();
    // The width follows the viewport, as there is no horizontal scroll bar. The minimum height
    // lets clicks below the last row reach content_ and take the focus.
    content_->resize(viewport()->width(), std::max(GalleryContentHeight(Count(), c), viewport()->height()));
    content_->update();
}

void PanelGalleryView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    Relayout();
}

void PanelGalleryView::Select(int index, bool toTop) {
    // A bad index keeps the old selection and emits nothing, whereas choosing the selected tile
    // again does emit.
    if (index < 0 || index >= Count()) return;
    selected_ = index;
    const QRect r = TileRect(index);
    const int top = r.top() - 5;
    const int contentH = GalleryContentHeight(Count(), Columns());
    const int viewH = viewport()->height();
    // With content 1000 high and a view of 400, a row at 800 scrolls to 600, the furthest
    // possible. The inner max keeps the upper bound from going below 0 when everything fits, which
    // std::clamp requires.
    const int offset = toTop ? std::clamp(top, 0, std::max(0, contentH - viewH))
                             : ScrollTileIntoView(top, kGalleryTilePitch, verticalScrollBar()->value(), viewH, contentH);
    verticalScrollBar()->setValue(offset);
    content_->update();
    // Emitted last, so listeners find the selection and scroll position already updated.
    emit selected(index);
}

void PanelGalleryView::ClearSelection() {
    selected_ = -1;
    content_->update();
}

void PanelGalleryView::Navigate(int delta, bool vertical) {
    const int target = GalleryTarget(selected_, Count(), delta, vertical, Columns());
    // A negative target means there is nowhere to go, and the selection stays.
    if (target >= 0) Select(target, false);
}

void PanelGalleryView::PaintContent() {
    QPainter p(content_);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < Count(); ++i) {
        const QRect r = TileRect(i);
        const Tile& t = tiles_[size_t(i)];
        const QRect picture(r.left(), r.top(), r.width(), r.height() - 20);
        p.save();
        p.setClipRect(picture);
        if (tiled_) {
            // Repeats the thumbnail at its own size as a pattern; the clip set above confines it
            // to the picture area. The other branch fits and centres a single image.
            p.drawTiledPixmap(picture, QPixmap::fromImage(t.thumbnail));
        } else if (!t.thumbnail.isNull()) {
            QSizeF s = t.thumbnail.size();
            s.scale(picture.size(), Qt::KeepAspectRatio);
            const QRectF at(picture.left() + (picture.width() - s.width()) / 2,
                            picture.top() + (picture.height() - s.height()) / 2, s.width(), s.height());
            p.drawImage(at, t.thumbnail);
        }
        p.restore();
        // Names in white on the dark plate, dark slate on a light one.
        const QColor plate = viewport()->palette().color(QPalette::Window);
        p.setPen(plate.lightness() > 128 ? QColor(0x2A, 0x37, 0x44) : QColor(0xFF, 0xFF, 0xFF));
        QFont f = p.font();
        f.setPixelSize(12);
        p.setFont(f);
        // QRect::bottom() is top + height - 1, so subtracting 19 starts the name exactly where the
        // picture area ends, 20 pixels above the tile's lower edge.
        p.drawText(QRect(r.left(), r.bottom() - 19, r.width(), 20), Qt::AlignCenter, t.name);
        if (i == selected_) {
            p.setPen(QPen(QColor(0x1E, 0x90, 0xFF), 3));
            p.setBrush(Qt::NoBrush);
            // A 3-pixel pen reaches 1.5 pixels to either side of its path; the inset keeps the
            // outline inside the tile, and so inside the area SetThumbnail repaints.
            p.drawRect(QRectF(r).adjusted(1.5, 1.5, -1.5, -1.5));
        }
    }
}

bool PanelGalleryView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_) {
        if (event->type() == QEvent::Paint) {
            PaintContent();
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress) {
            auto* m = static_cast<QMouseEvent*>(event);
            if (m->button() == Qt::LeftButton) {
                for (int i = 0; i < Count(); ++i)
                    if (TileRect(i).contains(m->position().toPoint())) {
                        Select(i, false);
                        break;
                    }
                setFocus();
                return true;
            }
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

} // namespace tq
