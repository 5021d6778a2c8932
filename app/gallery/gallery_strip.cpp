/*
 * Keeps a row of thumbnail tiles in step with a picture store and turns mouse actions on them into
 * hover cards, a menu, drags and signals. Construction makes only the bar and its tab; the build
 * step adds the content, card and menu, and must run once before pictures are added or the strip
 * is toggled. A tile's Tag is its index in the store, 0 being the newest, and every lookup rests
 * on that match. Thumbnails are computed on a side pool and handed to their tiles on the main
 * thread. Most mouse handling goes through one event filter.
 */
#include "app/gallery/gallery_strip.h"

#include "app/gallery/gallery_hover_card.h"
#include "app/gallery/gallery_lens_popup.h"
#include "app/gallery/gallery_menu.h"
#include "app/gallery/gallery_thumbnail.h"
#include "app/shell/prompts.h"
#include "app/shell/rounded_rect.h"
#include "app/shell/svg_icon.h"
#include "core/debug_log.h"
#include "core/theme_colors.h"
#include "core/translation.h"
#include "gfx/side_pool.h"
#include "workspace/gallery_store.h"
#include "workspace/picture_files.h"
#include "workspace/work_pictures.h"

#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <exception>

namespace tq {

namespace {

constexpr int kCollapsedHeight = 20;
constexpr int kExpandedHeight = 110;
constexpr int kThumbStep = GalleryThumbnail::kSide + 4;  // tile plus its margins

// Replaces the colour's own alpha. 0xFF111827 at 0.25 gives 0.25 * 255 = 64, or 0x40, the fill the
// constructor sets directly.
QColor WithOpacity(AlphaColor colour, double opacity) {
    QColor c = ToQColor(colour);
    c.setAlphaF(opacity);
    return c;
}

QString GalleryTooltipText(const QString& shortName, int width, int height) {
    return Translate(shortName) + QStringLiteral("\r\n") + QString::number(width) + QStringLiteral(" \u00D7 ") +
           QString::number(height) + QStringLiteral(" px\r\n") +
           Translate(QStringLiteral("Right-click: set as source or result")) + QStringLiteral("\r\n") +
           Translate(QStringLiteral("Drag & drop: blend with current"));
}

} // namespace

// The pictures and prompts are held by reference and must outlive the strip. Until the build step
// runs, the row, container, card and menu are null; the open state, the tile list, the layout and
// the hints cope with that, the other actions do not.
GalleryStrip::GalleryStrip(QWidget* window, QWidget* host, const WorkPictures& pictures, Prompts& prompts)
    : QObject(window), window_(window), host_(host), pictures_(pictures), prompts_(prompts),
      store_(std::make_unique<GalleryStore>()) {
    strip = new RoundedRect(host, QStringLiteral("galleryStrip"));
    strip->cornerRadius = 10;
    strip->SetFillColor(ToQColor(0x40111827));
    strip->setProperty("tagSkip", 128704705);
    tab = new QPushButton(Translate(QStringLiteral("Show gallery")) + QStringLiteral("  \u25B2"), host);
    tab->setObjectName(QStringLiteral("galleryTab"));
    tab->setStyleSheet(QStringLiteral(
        "QPushButton { background: rgba(17, 24, 39, 160); color: #D5D5D5; border-radius: 10px; padding: 0 10px;"
        " font-size: 12px; } QPushButton:hover { color: #FFFFFF; }"));
    tab->setFixedHeight(20);
}

// Defined here because the header only declares GalleryStore, and unique_ptr needs the complete
// type to delete it.
GalleryStrip::~GalleryStrip() = default;

void GalleryStrip::Build() {
    // Thumbnails are made and older pictures encoded on the side pool, beside the
    // effects and off the global pool the window's paint uses; the result comes back to
    // the main thread, and a thumbnail goes to its tile when it lands.
    store_->SetJobRunner([](std::function<QByteArray()> work, std::function<void(QByteArray)> done) {
        // The work runs on a pool thread and must not touch widgets. Posting to qApp with a queued
        // connection makes done run later in the main thread's event loop.
        SidePool()->start([work = std::move(work), done = std::move(done)]() mutable {
            QByteArray data = work();
            QMetaObject::invokeMethod(
                qApp, [done = std::move(done), data = std::move(data)] { done(data); }, Qt::QueuedConnection);
        });
    });
    store_->SetThumbnailRunner([](std::function<QImage()> work, std::function<void(QImage)> done) {
        SidePool()->start([work = std::move(work), done = std::move(done)]() mutable {
            QImage thumbnail = work();
            QMetaObject::invokeMethod(
                qApp, [done = std::move(done), thumbnail = std::move(thumbnail)] { done(thumbnail); },
                Qt::QueuedConnection);
        });
    });
    store_->SetThumbnailListener([this](int index) {
        // During the store's Add the tiles still carry their old Tags. News about item 0 would go
        // to the tile of the former newest picture, which also has Tag 0 until the shift in
        // AddThumbnail.
        if (adding_) return;  // the new tile takes it when it is made
        for (GalleryThumbnail* t : Thumbnails())
            if (t->Tag == index) t->SetThumbnail(store_->Item(index).thumbnail);
    });

    // The strip's content: the add button at the left, the thumbnails in a sideways
    // scrolling row.
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    container = new QWidget(strip);
    container->setObjectName(QStringLiteral("galleryContainer"));
    stripLayout->addWidget(container);
    auto* line = new QHBoxLayout(container);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    auto* left = new QWidget(container);
    left->setObjectName(QStringLiteral("galleryAddArea"));
    left->setFixedWidth(104);
    auto* leftLayout = new QHBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    addButton = new QToolButton(left);
    addButton->setObjectName(QStringLiteral("addToGalleryButton"));
    addButton->setFixedSize(55, 55);
    addButton->setIconSize(QSize(32, 32));
    addButton->setIcon(SvgIcon(QStringLiteral("add"), 0xFFD5D5D5, 32));
    addButton->setToolTip(Translate(QStringLiteral("Add image to gallery")));
    addButton->setAutoRaise(true);
    addButton->setCursor(Qt::PointingHandCursor);
    leftLayout->addWidget(addButton, 0, Qt::AlignCenter);
    connect(addButton, &QToolButton::clicked, this, &GalleryStrip::AddFromFile);
    line->addWidget(left);
    scroll = new QScrollArea(container);
    scroll->setObjectName(QStringLiteral("galleryScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    // Made without a parent, as setWidget hands it to the scroll area. It has no layout:
    // AddThumbnail places the tiles and sets the width by hand.
    row = new QWidget();
    row->setObjectName(QStringLiteral("galleryRow"));
    row->resize(0, kExpandedHeight);
    scroll->setWidget(row);
    row->setAutoFillBackground(false);  // setWidget turned it on
    line->addWidget(scroll, 1);
    container->hide();
    // Tiles are not in this list; each gets the filter when it is made.
    for (QObject* o : {static_cast<QObject*>(strip), static_cast<QObject*>(tab), static_cast<QObject*>(container),
                       static_cast<QObject*>(row), static_cast<QObject*>(scroll->viewport()),
                       static_cast<QObject*>(addButton)})
        o->installEventFilter(this);
    strip->setAttribute(Qt::WA_Hover);
    // This property is the only record of whether the strip is open: 1 for open, 0 for closed.
    tab->setProperty("tag", 0);
    tab->setProperty("noTranslate", true);
    connect(tab, &QPushButton::clicked, this, &GalleryStrip::Toggle);

    // These come after the strip's own widgets, and the callback below needs the menu to exist by
    // the time it is called.
    card_ = new GalleryHoverCard(window_, *store_);
    menu_ = new GalleryMenu(window_, *store_, pictures_);
    card_->AddLens();
    card_->menuOpen = [this] { return menu_->IsOpen(); };
}

bool GalleryStrip::Expanded() const { return tab && tab->property("tag").toInt() == 1; }

// Returns the tiles newest first. Sorting by Tag makes the result independent of the order of the
// row's children, and callers use that order to place tiles.
std::vector<GalleryThumbnail*> GalleryStrip::Thumbnails() const {
    std::vector<GalleryThumbnail*> thumbs;
    if (!row) return thumbs;
    for (QObject* o : row->children())
        if (auto* t = dynamic_cast<GalleryThumbnail*>(o)) thumbs.push_back(t);
    std::sort(thumbs.begin(), thumbs.end(), [](auto* a, auto* b) { return a->Tag < b->Tag; });
    return thumbs;
}

void GalleryStrip::AddSaved(const SharedPicture& display, const SharedPicture& source, bool isSourceChange) {
    // Each addition goes in at the left, so the last one in the list ends up leftmost. Only a
    // source picture carries a file name here.
    for (const GalleryAddition& a : GalleryAdditionsForSave(display, source, isSourceChange))
        AddThumbnail(a.picture, a.isSource, a.isSource ? pictures_.sourceFileName : QString());
}

// Puts a picture into the store and, if the store takes it, makes its tile at the left and shifts
// the others. A null picture or one the store turns down changes no tile.
void GalleryStrip::AddThumbnail(const SharedPicture& image, bool isSource, const QString& fileName) {
    if (!image) return;
    bool added = false;
    {
        adding_ = true;
        // The pointer owns nothing; its deleter clears the flag on leaving the block, even when
        // Add or the stamp callback throws. A flag left set would stop all later thumbnail
        // updates.
        const std::unique_ptr<bool, void (*)(bool*)> reset(&adding_, [](bool* flag) { *flag = false; });
        added = store_->Add(image, isSource, fileName, vectStampOf ? vectStampOf(image) : 0);
    }
    if (!added) return;
    // Collected before the new tile exists, so that the tile is not shifted with the rest. The
    // store has put the new item at 0, so each older tile moves up by one to match again.
    const std::vector<GalleryThumbnail*> older = Thumbnails();
    for (GalleryThumbnail* t : older) ++t->Tag;
    const GalleryItem& item = store_->Item(0);
    // The tile starts with whatever thumbnail the item has by now; one that lands later comes
    // through the listener.
    auto* thumb = new GalleryThumbnail(row, item.thumbnail, isSource);
    thumb->Tag = 0;
    thumb->Expanded = [this] { return Expanded(); };
    thumb->ShortName = fileName.isEmpty()
                           ? (isSource ? QStringLiteral("Source image") : QStringLiteral("Tintoramique image"))
                           : QFileInfo(fileName).fileName();
    thumb->TagString = GalleryTooltipText(thumb->ShortName, item.width, item.height);
    auto* shadow = new QGraphicsDropShadowEffect(thumb);
    shadow->setOffset(2.1, 2.1);
    shadow->setBlurRadius(8);
    shadow->setColor(QColor(0, 0, 0, 128));
    thumb->setGraphicsEffect(shadow);
    thumb->installEventFilter(this);
    // Newest at the left.
    int i = 0;
    thumb->move(2, 4);
    // Tile n sits at 2 + n * kThumbStep. With two older tiles i ends at 2, and the row becomes
    // three steps wide.
    for (GalleryThumbnail* t : older) t->move(2 + kThumbStep * ++i, 4);
    row->resize(kThumbStep * (i + 1), kExpandedHeight);
    thumb->setVisible(Expanded());
}

// Builds the texts again from the tiles' short names and the store's sizes, so it can be called at
// any time after a change of language. The tab is laid out last because its width follows its
// text.
void GalleryStrip::RefreshHints() {
    for (GalleryThumbnail* t : Thumbnails()) {
        if (t->ShortName.isEmpty() || !store_->ValidIndex(t->Tag)) continue;
        const GalleryItem& item = store_->Item(t->Tag);
        t->TagString = GalleryTooltipText(t->ShortName, item.width, item.height);
    }
    tab->setText(Expanded() ? Translate(QStringLiteral("Hide gallery")) + QStringLiteral("  \u25BC")
                            : Translate(QStringLiteral("Show gallery")) + QStringLiteral("  \u25B2"));
    if (addButton) addButton->setToolTip(Translate(QStringLiteral("Add image to gallery")));
    LayOutTab();
}

void GalleryStrip::AddFromFile() {
    try {
        const QString filter = Translate(QStringLiteral("Image files")) +
                               QStringLiteral("|*.jpg;*.jpeg;*.png;*.bmp;*.gif;*.tiff;*.webp;*.avif;*.heic;*.heif;*.svg|") +
                               Translate(QStringLiteral("All files")) + QStringLiteral("|*.*");
        const QString title = Translate(QStringLiteral("Add image to gallery"));
        const QString chosen = prompts_.OpenFile(title, filter);
        if (chosen.isEmpty()) return;
        // An unreadable file adds nothing. An SVG file gives a picture only: the pending
        // vector result stays as it is.
        const bool svg = chosen.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
        // Without the SVG loader the picture is null and nothing is added, with no message; a
        // loader or decoder that throws ends in the message below.
        const SharedPicture picture = svg ? (loadSvgRaster ? loadSvgRaster(chosen) : nullptr) : DecodeImageFile(chosen);
        if (picture && !picture->isNull()) AddThumbnail(picture, false, chosen);
    } catch (const std::exception& e) {
        prompts_.ShowPlainMessage(Translate(QStringLiteral("Error loading image: ")) + QString::fromUtf8(e.what()));
    }
}

// The property is switched first, since the hints, the layout and the tiles all ask Expanded()
// afterwards. The signal goes out last, when the geometry is final.
void GalleryStrip::Toggle() {
    const bool expand = !Expanded();
    tab->setProperty("tag", expand ? 1 : 0);
    strip->SetFillColor(expand ? WithOpacity(ThemeColor(0xFF314158), 0.85) : WithOpacity(ThemeColor(0xFF111827), 0.25));
    container->setVisible(expand);
    addButton->setVisible(expand);
    for (GalleryThumbnail* t : Thumbnails()) {
        t->setVisible(expand);
        if (expand) t->update();
    }
    // The card belongs to a tile that has just been hidden, which may not send the event that
    // would close it.
    if (!expand) card_->Hide();
    RefreshHints();  // the tab's text and width
    // RefreshHints has already placed the tab, but against the old strip; this moves the strip and
    // places the tab again.
    Reposition();
    emit toggled();
}

// Call this whenever the host changes size. In an 800 x 600 host the open strip is at y 490, 799
// wide and 110 high; closed, it is at y 580 and 20 high. Raising the strip and then the tab keeps
// both above the host's other children.
void GalleryStrip::Reposition() {
    const int w = host_->width(), h = host_->height();
    const int stripH = Expanded() ? kExpandedHeight : kCollapsedHeight;
    strip->setGeometry(0, h - stripH, std::max(0, w - 1), stripH);
    strip->raise();
    LayOutTab();
    DebugLogFmt("GalleryAnchor: layout2=%dx%d histW=%d y=%d parent=%s", w, h, strip->width(), strip->y(),
                qPrintable(strip->parentWidget()->objectName()));
}

// Works from the strip's present geometry, so the strip has to be placed first. A text 90 pixels
// wide gives max(100, 110) + 10 = 120, and in a strip 799 wide the tab starts at 799 - 120 - 5 =
// 674. Open, it sits on top of the strip; closed, it lies over it.
void GalleryStrip::LayOutTab() {
    const int w = std::max(100, tab->fontMetrics().horizontalAdvance(tab->text()) + 20);
    const int tabW = w + 10;
    const int y = Expanded() ? strip->y() - 20 : strip->y();
    tab->setGeometry(strip->x() + strip->width() - tabW - 5, y, tabW, 20);
    tab->raise();
}

// The card and menu are closed and lose their item before the tiles and the store's pictures go,
// so neither is left pointing at something deleted. The tiles are deleted at once and not later,
// so the closing toggle no longer finds them.
void GalleryStrip::Clear() {
    card_->Hide();
    menu_->Hide();
    menu_->index = -1;
    card_->index = -1;
    card_->lens->SetPicture(nullptr);
    for (GalleryThumbnail* t : Thumbnails()) delete t;
    row->resize(0, kExpandedHeight);
    store_->Clear();
    if (Expanded()) Toggle();
}

// Runs the whole drag and returns when it is over. The drop is handled inside that time, while
// draggedIndex still names the tile, and this is how DropDragged knows what was dropped.
void GalleryStrip::StartDrag(GalleryThumbnail* thumb, QPointF pos) {
    draggedIndex = thumb->Tag;
    card_->Hide();
    // The pointer is guarded because the drag object may be gone by the time the drag returns.
    QPointer<QDrag> drag = new QDrag(thumb);
    auto* data = new QMimeData;
    data->setData(QStringLiteral("application/x-tintoramique-thumbnail"), QByteArray::number(thumb->Tag));
    drag->setMimeData(data);
    drag->setPixmap(thumb->grab());
    // The picture under the pointer is held at the spot where the tile was grabbed.
    drag->setHotSpot(pos.toPoint());
    if (runDrag) runDrag(*drag);
    else drag->exec(Qt::CopyAction);
    // However the drag ended, no thumbnail is dragged any more: a later drop of files
    // from outside is not taken for one.
    draggedIndex = -1;
    if (drag) drag->deleteLater();
}

// Ends the drag state before any signal, so handlers already see Dragging() as false. With a
// result on the canvas the stored picture is offered for blending; on an empty canvas the picture
// is fetched the way the menu's result command does it, which may draw an SVG file again.
void GalleryStrip::DropDragged() {
    card_->Hide();
    const int index = draggedIndex;
    draggedIndex = -1;
    if (!store_->ValidIndex(index)) return;
    if (pictures_.result) {
        // Set before the signal so that a directly connected handler can read the stamp.
        droppedVectStamp = store_->VectStamp(index);
        emit blendRequested(store_->Picture(index));
        return;
    }
    const SharedPicture picture = menu_->ResultPicture(index);
    if (picture) emit pictureDropped(picture);
}

bool GalleryStrip::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    // Tiles are handled first and every case returns, so a tile's events never reach the rules for
    // the strip below.
    if (auto* thumb = dynamic_cast<GalleryThumbnail*>(watched)) {
        switch (t) {
        case QEvent::Enter: card_->Enter(thumb); return false;
        case QEvent::Leave: card_->Leave(thumb); return false;
        case QEvent::MouseMove: card_->Move(thumb, static_cast<QMouseEvent*>(event)->position()); return true;
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::RightButton) {
                card_->Hide();
                menu_->Show(thumb->Tag, thumb->mapTo(window_, e->position().toPoint()));
            } else if (e->button() == Qt::LeftButton) {
                // Blocks until the drag ends; the tile is not used after it.
                StartDrag(thumb, e->position());
            }
            return true;
        }
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: return true;  // never a click on the strip behind
        default: return false;
        }
    }
    if (watched == strip || watched == tab) {
        // These are the closed strip's colours; an open strip keeps the fill that Toggle gave it.
        if (t == QEvent::Enter && !Expanded()) strip->SetFillColor(WithOpacity(ThemeColor(0xFF111827), 0.85));
        else if (t == QEvent::Leave && !Expanded()) strip->SetFillColor(WithOpacity(ThemeColor(0xFF111827), 0.25));
    }
    if (watched == addButton) {
        if (t == QEvent::Enter || t == QEvent::Leave)
            addButton->setIcon(SvgIcon(QStringLiteral("add"), t == QEvent::Enter ? 0xFFFFFFFF : 0xFFD5D5D5, 32));
        // Leaves before the click test below, so pressing the add button does not also toggle the
        // strip.
        return false;
    }
    // A click on an empty part of the strip opens or closes it.
    // (The event's type is checked first: the scroll area is asked for its viewport
    // only for events a live one gets, never while it is being destroyed.)
    if (t == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        (watched == strip || watched == container || watched == row || (scroll && watched == scroll->viewport()))) {
        // The tab is not among the widgets tested, because its clicked signal already toggles;
        // both together would open and close the strip at once.
        Toggle();
        return true;
    }
    if (t == QEvent::Wheel && scroll && watched == scroll->viewport()) {
        // The strip scrolls sideways with the wheel.
        auto* e = static_cast<QWheelEvent*>(event);
        // The vertical angle wins, and the horizontal one counts only when it is 0. A usual notch
        // of 120 moves the row 120 pixels, towards the newest tile when the wheel turns up; the
        // bar keeps the value in its range.
        const int delta = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->angleDelta().x();
        QScrollBar* bar = scroll->horizontalScrollBar();
        bar->setValue(bar->value() - delta);
        return true;
    }
    return false;
}

} // namespace tq
