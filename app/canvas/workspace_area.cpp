/*
 * Builds the canvas area and turns clicks, file drops and thumbnail drops into signals. The plate
 * holds the host, the host holds the scroll area with the canvas, and the drop zone floats over
 * them without a layout. The object filters the events of the host, the link, the drop zone and
 * the canvas: host resizes lead to PlaceOverlays, clicks on the link to a signal, and the rest to
 * DropEvent. The colours given at construction are the dark ones until ApplyTheme replaces them.
 */
#include "app/canvas/workspace_area.h"

#include "app/canvas/canvas_box.h"
#include "app/shell/rounded_rect.h"
#include "app/shell/svg_icon.h"
#include "app/shell/theme.h"
#include "app/shell/window_widgets.h"
#include "core/theme_colors.h"
#include "core/translation.h"
#include "workspace/drop_filter.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace tq {

namespace {

// The same colour that BuildDropZone gives the link; change both together, or the link would
// change its shade when the dark theme is applied.
constexpr AlphaColor kAccentText = 0xFF61B9D2;
constexpr AlphaColor kLightAccentText = 0xFF0E7490;
constexpr double kLightPlateEdge = 1.5;

// The drop zone: dashed rounded rectangle with its icon and texts.
QLabel* BuildDropZone(RoundedRect* zone) {
    // The zone is the parent of everything created here. Its size is fixed because PlaceOverlays
    // centres it by that size and no layout manages it.
    zone->setObjectName(QStringLiteral("dropZone"));
    zone->cornerRadius = 20;
    zone->dashed = true;
    zone->SetStrokeColor(ToQColor(0xFF4B5563));
    zone->SetStrokeWidth(2);
    zone->setFixedSize(350, 250);
    auto* v = new QVBoxLayout(zone);
    v->setContentsMargins(20, 36, 20, 36);
    v->setSpacing(8);
    auto* icon = new QLabel(zone);
    // DropEvent finds the icon by this name to recolour it on hover.
    icon->setObjectName(QStringLiteral("dropZoneIcon"));
    icon->setPixmap(SvgIconPixmap(QStringLiteral("image"), 0xFF6B7280, 48));
    icon->setAlignment(Qt::AlignCenter);
    v->addWidget(icon);
    auto* title = MakeLabel(zone, QStringLiteral("dropZoneLabel"), Translate(QStringLiteral("No image loaded")), 18,
                            0xFFD5D5D5, true);
    title->setAlignment(Qt::AlignCenter);
    v->addWidget(title);
    auto* hint = MakeLabel(zone, QStringLiteral("dropZoneHint"), Translate(QStringLiteral("Drop image here or")), 14,
                           0xFF9CA3AF);
    hint->setAlignment(Qt::AlignCenter);
    v->addWidget(hint);
    auto* link = MakeLabel(zone, QStringLiteral("browseLink"), Translate(QStringLiteral("Browse files")), 14,
                           0xFF61B9D2, true);
    link->setAlignment(Qt::AlignCenter);
    link->setCursor(Qt::PointingHandCursor);
    v->addWidget(link);
    return link;
}

void SetLabelTextColour(QLabel* label, AlphaColor argb) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, ToQColor(argb));
    label->setPalette(pal);
}

} // namespace

WorkspaceArea::WorkspaceArea(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("workspaceColumn"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(6, 10, 6, 5);
    plate = new RoundedRect(this, QStringLiteral("workspaceRect"));
    plate->cornerRadius = 15;
    plate->SetFillColor(ToQColor(0xFF111827));
    v->addWidget(plate);
    auto* wv = new QVBoxLayout(plate);
    wv->setContentsMargins(0, 0, 0, 0);
    host = new QWidget(plate);
    host->setObjectName(QStringLiteral("canvasHost"));
    // The host is a plain widget, so its resizes can only be noticed through a filter. The drop
    // zone has to be moved after each of them.
    host->installEventFilter(this);
    wv->addWidget(host);
    auto* l2 = new QVBoxLayout(host);
    l2->setContentsMargins(0, 0, 0, 0);
    scroll = new QScrollArea(host);
    scroll->setObjectName(QStringLiteral("canvasScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QString::fromLatin1(kTransparentScrollSheet));
    scroll->viewport()->setAutoFillBackground(false);
    l2->addWidget(scroll);
    canvas = new CanvasBox();
    canvas->setObjectName(QStringLiteral("canvas"));
    // The scroll area takes ownership, which is why the canvas is created without a parent.
    // setWidget also switches on the canvas's background filling, so turning it off has to come
    // afterwards.
    scroll->setWidget(canvas);
    // The scroll area fills its widget's square background; the rounded work area must show.
    canvas->setAutoFillBackground(false);
    // Only a shortcut to the canvas's own divider.
    splitter = canvas->SplitterBar();
    splitter->hide();

    dropZone = new RoundedRect(host);
    browseLink = BuildDropZone(dropZone);
    browseLink->installEventFilter(this);
    // Files are dropped on the drop zone or on the canvas, with or without a picture.
    for (QWidget* target : {static_cast<QWidget*>(dropZone), static_cast<QWidget*>(canvas)}) {
        target->setAcceptDrops(true);
        target->installEventFilter(this);
    }
}

void WorkspaceArea::SetDropZoneVisible(bool visible) {
    dropZone->setVisible(visible);
    if (visible) dropZone->raise();
}

void WorkspaceArea::PlaceOverlays() {
    const int w = host->width(), h = host->height();
    // In a host of 1000 x 700 the zone of 350 x 250 goes to (325, 225). A host smaller than the
    // zone gives negative positions, which keep it centred and cut it off evenly.
    dropZone->move((w - dropZone->width()) / 2, (h - dropZone->height()) / 2);
    dropZone->raise();
    // Sent last, after the zone was raised, so that receivers can place and raise their own
    // widgets above it.
    emit hostResized();
}

void WorkspaceArea::ApplyTheme(bool light) {
    plate->SetFillColor(ToQColor(light ? DarkenColor(0xFFE8ECF2) : 0xFF111827));
    // The light plate is the frame's own grey: an edge in the drop zone's grey marks the
    // canvas area as the dark plate's contrast does in the dark theme.
    plate->SetStrokeColor(light ? ToQColor(ThemeColor(0xFF4B5563)) : QColor(Qt::transparent));
    plate->SetStrokeWidth(light ? kLightPlateEdge : 0);
    // The canvas stays inside the edge.
    const int inset = light ? int(std::ceil(kLightPlateEdge)) : 0;
    plate->layout()->setContentsMargins(inset, inset, inset, inset);
    canvas->SetFillColor(ToQColor(ThemeColor(0xFF111827)));
    // The link keeps the accent in the dark theme; on the light plate the accent is too
    // pale to read, so it takes a deeper shade of it.
    SetLabelTextColour(browseLink, light ? kLightAccentText : kAccentText);
}

// Returning true ends the event here; false lets the watched widget handle it as usual. The host
// must still get its resize, or its layout would not follow.
bool WorkspaceArea::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    if (watched == host && t == QEvent::Resize) {
        PlaceOverlays();
        return false;
    }
    if (watched == browseLink) {
        if (t == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            emit browseClicked();
            return true;
        }
        return false;
    }
    return DropEvent(watched, event);
}

// Handles hover on the drop zone, and drags and drops on both targets. Drag and drop events are
// always consumed, even when refused, so the canvas's own handlers do not see them.
bool WorkspaceArea::DropEvent(QObject* watched, QEvent* event) {
    if (watched != dropZone && watched != canvas) return false;
    const QEvent::Type t = event->type();
    if (watched == dropZone && (t == QEvent::Enter || t == QEvent::Leave)) {
        // Hover: the dashed stroke and the icon light up.
        const uint32_t colour = ThemeColor(t == QEvent::Enter ? 0xFF999999 : 0xFF4B5563);
        dropZone->SetStrokeColor(ToQColor(colour));
        // The pixmap has its colour drawn in, so a hover change needs a newly rendered icon.
        if (auto* icon = dropZone->findChild<QLabel*>(QStringLiteral("dropZoneIcon")))
            icon->setPixmap(SvgIconPixmap(QStringLiteral("image"), colour, 48));
        return false;
    }
    if (t != QEvent::DragEnter && t != QEvent::DragMove && t != QEvent::Drop) return false;
    // The callback is optional; without it each drag is treated as a drag of files.
    const bool thumbnail = thumbnailDragged && thumbnailDragged();
    if (t == QEvent::DragEnter || t == QEvent::DragMove) {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both kinds.
        auto* e = static_cast<QDragMoveEvent*>(event);
        if (AcceptsDrag(DraggedFileNames(e->mimeData()), thumbnail)) {
            // Forces a copy whatever the source proposes, so that a file manager does not take the
            // drop for a move of the file.
            e->setDropAction(Qt::CopyAction);
            e->accept();
        } else {
            e->ignore();
        }
        return true;
    }
    if (t == QEvent::Drop) {
        auto* e = static_cast<QDropEvent*>(event);
        // Checked before the file names, so a thumbnail drop is never opened as a file. The signal
        // carries no data; the receiver has to know which thumbnail was dragged.
        if (thumbnail) {
            e->setDropAction(Qt::CopyAction);
            e->accept();
            emit thumbnailDropped();
            return true;
        }
        // Only the first acceptable file that exists opens; the others are ignored.
        const QString file = PictureToOpenFromDrop(DraggedFileNames(e->mimeData()));
        // An empty name means that nothing in the drop can be opened, so it is refused and no
        // signal is sent.
        if (file.isEmpty()) {
            e->ignore();
            return true;
        }
        e->setDropAction(Qt::CopyAction);
        e->accept();
        emit fileDropped(file);
        return true;
    }
    return false;
}

} // namespace tq
