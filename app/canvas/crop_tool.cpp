// The crop tool's controls over the canvas.
#include "app/canvas/crop_tool.h"

#include "app/canvas/canvas_box.h"
#include "core/theme_colors.h"
#include "workspace/crop_rules.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

// The frame: its outline and four corner grips.
class SelectionFrame : public QWidget {
public:
    using QWidget::QWidget;
    // Open sets this for the current theme before the frame is shown.
    QColor outline = Qt::white;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(QPen(outline, 1));
        p.setBrush(Qt::NoBrush);
        // A pen 1 wide is centred on its path, so the path runs half a unit inside the edge; on
        // the edge itself, half the line would be clipped away.
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        p.setBrush(outline);
        // Each grip is a 10 × 10 square centred on a corner and cut to the widget, which leaves 5
        // × 5 visible: at the top left, (-5, -5) to (5, 5) becomes (0, 0) to (5, 5).
        for (QPointF c : {QPointF(0, 0), QPointF(width(), 0), QPointF(0, height()), QPointF(width(), height())})
            p.drawRect(QRectF(c.x() - 5, c.y() - 5, 10, 10).intersected(QRectF(rect())));
    }
};

// The overlay: translucent light grey with a dark outline.
class CropOverlay : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgba(0x77E0E0E0));
        p.setPen(QColor::fromRgba(0x88000000));
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

// The button is 24 high at y = 6, which centres it in the toolbar's height of 36.
QToolButton* MakeToolbarButton(QWidget* parent, const char* name, const QString& text, int x) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setGeometry(x, 6, 24, 24);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoRaise(true);
    return b;
}

} // namespace

CropTool::CropTool(CanvasBox* canvas) : QObject(canvas), FCanvas(canvas) {
    Overlay = new CropOverlay(canvas);
    Overlay->setObjectName(QStringLiteral("Overlay"));
    // The overlay covers the same rectangle as the frame and must not take the pointer from it or
    // from the canvas.
    Overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    Overlay->hide();

    auto* frame = new SelectionFrame(canvas);
    selectionFrame = frame;
    selectionFrame->setObjectName(QStringLiteral("selectionFrame"));
    // Moves without a button must arrive too: eventFilter uses them to choose the cursor and to
    // end a drag whose release was missed.
    selectionFrame->setMouseTracking(true);
    selectionFrame->installEventFilter(this);
    selectionFrame->hide();
    // eventFilter casts the index of a handle to CropEdge, so this order has to agree with that
    // enum; the cursor below also relies on the two vertical handles coming first.
    const char* names[] = {"TopPoint", "BottomPoint", "LeftPoint", "RightPoint"};
    for (int i = 0; i < 4; ++i) {
        auto* point = new QWidget(selectionFrame);
        point->setObjectName(QString::fromLatin1(names[i]));
        point->setFixedSize(6, 6);
        point->setAttribute(Qt::WA_StyledBackground);
        point->setStyleSheet(QStringLiteral("background: white; border: 1px solid #334155;"));
        point->setCursor(i < 2 ? Qt::SizeVerCursor : Qt::SizeHorCursor);
        point->installEventFilter(this);
        EdgePoints[size_t(i)] = point;
    }

    CropToolbar = new QWidget(canvas);
    CropToolbar->setObjectName(QStringLiteral("CropToolbar"));
    CropToolbar->setFixedSize(100, 36);
    CropToolbar->setAttribute(Qt::WA_StyledBackground);
    CropToolbar->setStyleSheet(QStringLiteral("#CropToolbar { background: rgba(49, 65, 88, 240); border-radius: 15px; }"
                                              "QToolButton { color: #FFFFFF; font-size: 16px; border: none; }"));
    CropToolbar->setCursor(Qt::ArrowCursor);
    auto* shadow = new QGraphicsDropShadowEffect(CropToolbar);
    shadow->setOffset(3.5, 3.5);
    shadow->setBlurRadius(6);
    shadow->setColor(QColor(0, 0, 0, 102));
    CropToolbar->setGraphicsEffect(shadow);
    cancelButton = MakeToolbarButton(CropToolbar, "cropCancelButton", QStringLiteral("\u2715"), 16);
    applyButton = MakeToolbarButton(CropToolbar, "cropApplyButton", QStringLiteral("\u2713"), 61);
    connect(cancelButton, &QToolButton::clicked, this, [this] {
        if (Cancelled) Cancelled();
    });
    connect(applyButton, &QToolButton::clicked, this, [this] {
        if (Applied) Applied();
    });
    CropToolbar->hide();
}

// isVisible() is also false while a parent is hidden, so the tool counts as closed as long as the
// canvas is not shown.
bool CropTool::IsOpen() const { return Overlay->isVisible(); }

QPointF CropTool::ToCanvas(QWidget* from, QPointF local) const {
    return FCanvas->View().ViewportToCanvas(from->mapTo(FCanvas, local));
}

// The inverse of ToCanvas for a rectangle: with the viewport at (0, 40), a canvas y of 100 lies at
// 60 in the widget.
QRectF CropTool::ToWidget(const QRectF& canvasRect) const {
    return canvasRect.translated(-FCanvas->View().ViewportPos());
}

void CropTool::Open(const QRectF& selection) {
    auto* frame = static_cast<SelectionFrame*>(selectionFrame);
    frame->outline = IsLightTheme() ? QColor::fromRgba(0xFF334155) : QColor(Qt::white);
    // The overlay has to be visible before SetSelection, because Relayout does nothing while
    // IsOpen is false.
    Overlay->show();
    selectionFrame->show();
    CropToolbar->show();
    SetSelection(selection);
}

// Ends a running drag and gives back the canvas cursor that hovering over the frame may have set.
// FSelection keeps its last value. The size pill is null until the first layout, hence the check.
void CropTool::Close() {
    FDragging = false;
    selectionFrame->hide();
    CropToolbar->hide();
    if (FSizePill) FSizePill->hide();
    Overlay->hide();
    FCanvas->unsetCursor();
}

// Takes the rectangle as it is, without limits on size or place; the minimum size of a corner drag
// is checked in eventFilter before this call.
void CropTool::SetSelection(const QRectF& selection) {
    FSelection = selection;
    Relayout();
}

void CropTool::Relayout() {
    if (!IsOpen()) return;
    // Only the widgets are rounded to whole units. FSelection keeps its fractions, so repeated
    // layouts do not shift the frame.
    const QRect r = ToWidget(FSelection).toRect();
    Overlay->setGeometry(r);
    selectionFrame->setGeometry(r);
    // The order of the raise() calls sets the stacking: overlay, frame, then the toolbar and last
    // the size pill, raised by the calls below.
    Overlay->raise();
    selectionFrame->raise();
    UpdateMidpointPositions();
    UpdateCropToolbarPosition();
    UpdateSizePill(selectionFrame->isVisible());
}

// Places the handles in the frame's own coordinates. In a frame of 200 × 100 the top handle is
// meant for (99, -1) and lands at (99, 0); the bottom one is meant for (99, 99) and lands at (99,
// 94).
void CropTool::UpdateMidpointPositions() {
    const double W = selectionFrame->width(), H = selectionFrame->height();
    const double w = 6, h = 6;
    const QPointF places[] = {{(W - w) / 2 + 2, 2 - h / 2},
                              {(W - w) / 2 + 2, H - h / 2 + 2},
                              {2 - w / 2, (H - h) / 2 + 2},
                              {W - w / 2 + 2, (H - h) / 2 + 2}};
    for (int i = 0; i < 4; ++i) {
        // Kept inside the frame so that they stay clickable.
        const QPointF p = places[i];
        // The inner max keeps the upper bound from going below zero in a frame smaller than a
        // handle; std::clamp requires its bounds in order.
        EdgePoints[size_t(i)]->move(int(std::lround(std::clamp(p.x(), 0.0, std::max(0.0, W - w)))),
                                    int(std::lround(std::clamp(p.y(), 0.0, std::max(0.0, H - h)))));
        EdgePoints[size_t(i)]->setVisible(selectionFrame->isVisible());
    }
}

void CropTool::UpdateCropToolbarPosition() {
    const QPointF at = CropToolbarPos(ToWidget(FSelection), QSizeF(CropToolbar->size()));
    CropToolbar->move(at.toPoint());
    CropToolbar->raise();
}

// Creates the pill on first use, then refreshes its colours, text, width and place on every call
// that shows it, so it follows both the theme and the frame.
void CropTool::UpdateSizePill(bool show) {
    if (!FSizePill) {
        FSizePill = new QLabel(FCanvas);
        FSizePill->setObjectName(QStringLiteral("FSizePill"));
        FSizePill->setAttribute(Qt::WA_TransparentForMouseEvents);
        FSizePill->setAlignment(Qt::AlignCenter);
        auto* shadow = new QGraphicsDropShadowEffect(FSizePill);
        shadow->setOffset(2, 2);
        shadow->setBlurRadius(4);
        shadow->setColor(QColor(0, 0, 0, 153));
        FSizePill->setGraphicsEffect(shadow);
        FSizePill->hide();
    }
    FSizePill->setVisible(show);
    if (!show) return;
    const QColor fill = ToQColor(ThemeColor(0xF0314158));
    const QColor text = ToQColor(ThemeTextColor(0xFFFFFFFF));
    FSizePill->setStyleSheet(QStringLiteral("QLabel { background: rgba(%1, %2, %3, %4); color: %5; border-radius: 15px; "
                                            "font-size: 13px; }")
                                 .arg(fill.red())
                                 .arg(fill.green())
                                 .arg(fill.blue())
                                 .arg(fill.alpha())
                                 .arg(text.name()));
    FSizePill->setText(CropSizeText(FSelection.size(), FCanvas->View().FZoomFactor));
    // Measured after the style sheet and the text are set, as the sheet decides the font size. The
    // 28 leaves 14 on either side: a text 60 wide gives a pill of 88.
    const int width = FSizePill->fontMetrics().horizontalAdvance(FSizePill->text()) + 28;
    FSizePill->resize(width, 36);
    const QPointF at = SizePillPos(ToWidget(FSelection), QSizeF(width, 36), FCanvas->height());
    FSizePill->move(at.toPoint());
    FSizePill->raise();
}

// Handles the pointer for the frame and its four handles, the only objects this filter is
// installed on. Returning true keeps the event from the widget and so from the canvas below; other
// event types take their usual way.
bool CropTool::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QObject::eventFilter(watched, event);
    auto* widget = static_cast<QWidget*>(watched);
    auto* me = static_cast<QMouseEvent*>(event);
    // Canvas units stay put while the frame moves under the pointer; the frame's own coordinates
    // would shift with each step of a drag.
    const QPointF at = ToCanvas(widget, me->position());

    // The edge handles: the dragged edge takes the pointer, down to 20 units across.
    for (int i = 0; i < 4; ++i) {
        if (watched != EdgePoints[size_t(i)]) continue;
        if (type == QEvent::MouseMove && me->buttons().testFlag(Qt::LeftButton)) {
            const CropEdge edge = CropEdge(i);
            const bool vertical = edge == CropEdge::Top || edge == CropEdge::Bottom;
            // An empty result leaves the selection as it was.
            if (const auto r = DragCropEdge(FSelection, edge, vertical ? at.y() : at.x())) SetSelection(*r);
        }
        // Presses and releases are swallowed as well, so pressing a handle does not also start a
        // drag of the frame.
        return true;
    }
    if (watched != selectionFrame) return false;

    const QPointF local = me->position();
    switch (type) {
        case QEvent::MouseButtonPress:
            if (me->button() == Qt::LeftButton) {
                FDragging = true;
                FDragStart = at;
                FDragFrom = FSelection;
                // The corner is fixed at the press and holds for the whole drag, even when the
                // frame is turned over by it.
                FDragCorner = CropCornerAt(local, QSizeF(selectionFrame->size()));
            }
            return true;
        case QEvent::MouseMove: {
            if (FDragging && me->buttons().testFlag(Qt::LeftButton)) {
                // The whole travel since the press is applied to the frame as it was then, so a
                // refused step loses nothing and errors do not add up. A bottom right corner moved
                // by (20, 10) turns 200 × 150 into 220 × 160.
                const QPointF d = at - FDragStart;
                QRectF r = FDragFrom;
                switch (FDragCorner) {
                    case 0: r.setTopLeft(r.topLeft() + d); break;
                    case 1: r.setTopRight(r.topRight() + d); break;
                    case 2: r.setBottomLeft(r.bottomLeft() + d); break;
                    case 3: r.setBottomRight(r.bottomRight() + d); break;
                    // The frame may leave the picture here; CropCommand::Apply cuts it to the part
                    // that lies on it.
                    default: r.translate(d); break;
                }
                // A corner may pass the opposite one: with edges at 100 and 300, a left edge moved
                // by 230 gives 330 to 300, which becomes 300 to 330.
                r = r.normalized();
                // A smaller frame is refused and the last accepted one stays.
                if (r.width() >= 10 && r.height() >= 10) SetSelection(r);
                return true;
            }
            // Reached without the left button or without a drag, so a drag whose release went
            // elsewhere ends here.
            FDragging = false;
            const auto cursor = CropCursorAt(local, QSizeF(selectionFrame->size()));
            if (cursor) {
                selectionFrame->setCursor(*cursor);
                FCanvas->setCursor(*cursor);
            } else {
                selectionFrame->unsetCursor();
                FCanvas->unsetCursor();
            }
            return true;
        }
        case QEvent::MouseButtonRelease: FDragging = false; return true;
        default: return false;
    }
}

} // namespace tq
