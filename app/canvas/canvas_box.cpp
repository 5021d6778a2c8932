// The canvas widget: drawing the pictures where the view puts them, pointer and wheel
// input, and the view's timers.
#include "app/canvas/canvas_box.h"

#include "core/theme_colors.h"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

constexpr double kCanvasCornerRadius = 15.0;

// Draws the whole picture into `target` (canvas units).
void DrawPicture(QPainter& p, const SharedPicture& picture, const QRectF& target) {
    if (!picture || picture->isNull()) return;
    p.drawImage(target, *picture, QRectF(picture->rect()));
}

} // namespace

CanvasBox::CanvasBox(QWidget* parent, CanvasView::Clock clock)
    : QWidget(parent), FView(QSizeF(size()), std::move(clock)), FFill(ToQColor(0xFF111827)) {
    // Moves without a button reach the canvas too: they end a pan or a divider drag
    // whose release was missed.
    setMouseTracking(true);
    FView.Repaint = [this] { ViewChanged(); };
    FView.ZoomInputApplied = [this] {
        PassZoomLabel();
        // The gesture ends 60 ms after the last input; repaints are limited meanwhile.
        FZoomDebounceTimer->start();
        if (FView.ZoomCoalesceRunning() && !FZoomCoalesceTimer->isActive()) FZoomCoalesceTimer->start();
    };

    FCopies = new CanvasCopies(*this);

    FZoomDebounceTimer = MakeTimer("FZoomDebounceTimer", 60);
    FZoomDebounceTimer->setSingleShot(true);
    connect(FZoomDebounceTimer, &QTimer::timeout, this, [this] {
        FZoomCoalesceTimer->stop();
        FView.ZoomDebounceTick();
    });
    FZoomCoalesceTimer = MakeTimer("FZoomCoalesceTimer", 16);
    connect(FZoomCoalesceTimer, &QTimer::timeout, this, [this] {
        FView.ZoomCoalesceTick();
        if (!FView.ZoomCoalesceRunning()) FZoomCoalesceTimer->stop();
    });
    FPanInertiaTimer = MakeTimer("FPanInertiaTimer", 15);
    connect(FPanInertiaTimer, &QTimer::timeout, this, [this] {
        FView.PanInertiaTick();
        if (!FView.PanGlideRunning()) FPanInertiaTimer->stop();
    });
    ZoomInTimer = MakeTimer("ZoomInTimer", 250);
    ZoomOutTimer = MakeTimer("ZoomOutTimer", 250);
    for (int direction : {+1, -1}) {
        connect(RepeatTimer(direction), &QTimer::timeout, this, [this, direction] {
            RepeatTimer(direction)->setInterval(FView.ZoomButtonRepeatTick(direction));
        });
    }

    // The divider bar: white, 3 wide, with a soft shadow; it keeps the pointer while pressed.
    FSplitterBar = new QWidget(this);
    FSplitterBar->setObjectName(QStringLiteral("Splitter"));
    FSplitterBar->setCursor(Qt::SplitHCursor);
    FSplitterBar->setAttribute(Qt::WA_StyledBackground);
    FSplitterBar->setStyleSheet(QStringLiteral("background: white;"));
    FSplitterBar->setProperty("themeSkip", true);
    auto* shadow = new QGraphicsDropShadowEffect(FSplitterBar);
    shadow->setOffset(0, 1);
    shadow->setBlurRadius(3);
    shadow->setColor(QColor(0, 0, 0, 217));
    FSplitterBar->setGraphicsEffect(shadow);
    FSplitterBar->setMouseTracking(true);
    FSplitterBar->installEventFilter(this);
    FSplitterBar->hide();
}

QTimer* CanvasBox::MakeTimer(const char* name, int intervalMs) {
    auto* t = new QTimer(this);
    t->setObjectName(QString::fromLatin1(name));
    t->setInterval(intervalMs);
    return t;
}

void CanvasBox::SetPictures(const SharedPicture& result, const SharedPicture& source) {
    FResult = result;
    FSource = source;
    const auto sizeOf = [](const SharedPicture& p) -> std::optional<QSize> {
        if (!p || p->isNull()) return std::nullopt;
        return p->size();
    };
    FView.SetPictures(sizeOf(result), sizeOf(source));
    if (!FResult) FRightPreview = false;
    FView.UpdateDivider();
    ViewChanged();
}

// ---------------------------------------------------------------------------------
// Commands

void CanvasBox::ZoomIn() { FView.ZoomIn(); }

void CanvasBox::ZoomOut() { FView.ZoomOut(); }

void CanvasBox::FullSizeAndCenter() {
    FView.SettleZoom();
    FView.FullSizeAndCenter();
    FView.UpdateDivider();
    ViewChanged();
}

void CanvasBox::CalculateBestFitAndCenter() {
    FView.SettleZoom();
    FView.CalculateBestFitAndCenter();
    FView.UpdateDivider();
    ViewChanged();
}

void CanvasBox::ShowNewPicture() {
    EndPointerWork();
    FView.SettleZoom();
    FView.SetSplitView(false);
    FView.FZoomFactor = 1.0;
    FView.FPanOffset = QPointF(0, 0);
    FView.FullSizeAndCenter();
    ViewChanged();
}

void CanvasBox::Clear() {
    EndPointerWork();
    FView.SettleZoom();
    SetPictures(nullptr, nullptr);
    FView.SetSplitView(false);
    FView.FZoomFactor = 1.0;
    FView.FPanOffset = QPointF(0, 0);
    FView.ZoomLabel = ZoomLabelText(1.0);
    ViewChanged();
}

bool CanvasBox::ToggleSplitView() {
    FView.ToggleSplitView();
    ViewChanged();
    return FView.SplitView();
}

void CanvasBox::SetSplitView(bool on) {
    FView.SetSplitView(on);
    ViewChanged();
}

void CanvasBox::RefitAfterResize() {
    FView.SetViewportSize(QSizeF(size()));
    FView.RefitAfterResize();
    ViewChanged();
}

void CanvasBox::ZoomButtonPressed(int direction) {
    FView.ZoomButtonDown();
    QTimer* t = RepeatTimer(direction);
    t->setInterval(250);
    t->start();
}

void CanvasBox::ZoomButtonReleased(int direction) {
    QTimer* t = RepeatTimer(direction);
    t->stop();
    t->setInterval(250);
}

void CanvasBox::ZoomButtonClicked(int direction) { FView.ZoomButtonClick(direction); }

void CanvasBox::EndPointerWork() {
    FView.CancelPan();
    FView.StopPanInertia();
    FPanInertiaTimer->stop();
    ZoomButtonReleased(+1);
    ZoomButtonReleased(-1);
    unsetCursor();
}

void CanvasBox::StopTimers() {
    for (QTimer* t : {FZoomDebounceTimer, FZoomCoalesceTimer, FPanInertiaTimer, ZoomInTimer, ZoomOutTimer,
                      FCopies->FZoomPreviewTimer})
        t->stop();
    FView.StopPanInertia();
}

// ---------------------------------------------------------------------------------
// View changes

void CanvasBox::ViewChanged() {
    update();
    SyncTimers();
    PlaceSplitterBar();
    PassZoomLabel();
}

void CanvasBox::PassZoomLabel() {
    if (FView.ZoomLabel == FShownZoomLabel) return;
    FShownZoomLabel = FView.ZoomLabel;
    if (ZoomLabelChanged) ZoomLabelChanged(FShownZoomLabel);
}

void CanvasBox::PlaceSplitterBar() {
    const SplitterPlace& place = FView.Splitter();
    if (!place.Visible || !FView.SplitView()) {
        FSplitterBar->hide();
        return;
    }
    const QRectF r = place.Bounds.translated(-FView.ViewportPos());
    FSplitterBar->setGeometry(int(std::lround(r.left())), int(std::lround(r.top())), int(std::lround(r.width())),
                              int(std::lround(r.height())));
    FSplitterBar->show();
    FSplitterBar->raise();
}

void CanvasBox::SyncTimers() {
    // A settled gesture or a stopped glide leaves no timer behind.
    if (!FView.ZoomDebounceRunning()) FZoomDebounceTimer->stop();
    if (!FView.ZoomCoalesceRunning()) FZoomCoalesceTimer->stop();
    if (!FView.PanGlideRunning()) FPanInertiaTimer->stop();
}

void CanvasBox::StartGlideIfRunning() {
    if (FView.PanGlideRunning() && !FPanInertiaTimer->isActive()) FPanInertiaTimer->start();
}

// ---------------------------------------------------------------------------------
// Drawing

void CanvasBox::paintEvent(QPaintEvent*) {
    // Without a picture the workspace behind shows through.
    if (!FResult || FResult->isNull()) {
        FDrawnResult = nullptr;
        return;
    }
    QPainter p(this);
    p.translate(-FView.ViewportPos());
    // The paint box in canvas units: at least the visible part.
    const QRectF dest = QRectF(QPointF(0, 0), FView.PaintBoxSize()).united(FView.ViewportRect());
    QPainterPath clip;
    clip.addRoundedRect(dest, kCanvasCornerRadius, kCanvasCornerRadius);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipPath(clip);
    p.fillRect(dest, FFill);

    // Settled: smooth sampling. During a zoom gesture the cheap one: nearest below
    // 100 %, linear from 100 % on.
    const double z = FView.FZoomFactor;
    p.setRenderHint(QPainter::SmoothPixmapTransform, !(FView.FZooming && z < 1.0));
    const QRectF r = FView.ImageScreenRect();
    const QRectF s = FView.SourceScreenRect();
    const double scale = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    const DrawnPictures drawn = FCopies->PicturesToDraw(r.size(), s.size(), scale);
    FDrawnResult = drawn.result;
    const SharedPicture& shownSource = FSource ? drawn.source : drawn.result;

    if (FRightPreview && FSource) {
        DrawPicture(p, drawn.source, s);
        return;
    }
    const bool live = LiveLayer && LiveLayer(p);
    if (live) {
        // The tool's live view stands for the pictures.
    } else if (FView.SplitView()) {
        const double x = FView.FDividerX;
        p.save();
        p.setClipRect(QRectF(QPointF(dest.left(), dest.top()), QPointF(x, dest.bottom())), Qt::IntersectClip);
        DrawPicture(p, shownSource, s);
        p.restore();
        p.save();
        p.setClipRect(QRectF(QPointF(x, dest.top()), QPointF(dest.right(), dest.bottom())), Qt::IntersectClip);
        if (!(ResultLayer && ResultLayer(p, r, FResult))) DrawPicture(p, drawn.result, r);
        p.restore();
    } else if (!(ResultLayer && ResultLayer(p, r, FResult))) {
        DrawPicture(p, drawn.result, r);
    }
    if (GuideLayer) GuideLayer(p, dest);
}

void CanvasBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FView.SetViewportSize(QSizeF(size()));
    FView.UpdateDivider();
    PlaceSplitterBar();
}

// ---------------------------------------------------------------------------------
// Pointer input

void CanvasBox::mousePressEvent(QMouseEvent* event) {
    PointerPressed(event->button(), ToCanvas(event->position()));
    SyncTimers();
    event->accept();
}

void CanvasBox::PointerPressed(Qt::MouseButton button, QPointF p) {
    // The middle button recentres whatever else is on the canvas.
    if (button == Qt::MiddleButton) {
        FView.RecenterView();
        return;
    }
    // The tools come first, for any button: a right press on a handle acts as a left one.
    for (ICanvasPointerTool* tool : FTools)
        if (tool && tool->Press(button, p)) return;
    if (!FResult) return;
    if (button == Qt::LeftButton) {
        if (FView.StartPan(p)) setCursor(Qt::SizeAllCursor);
    } else if (button == Qt::RightButton) {
        // The source picture alone until the release.
        FRightPreview = true;
        update();
    }
}

void CanvasBox::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    const QPointF p = ToCanvas(event->position());
    const Qt::MouseButtons held = event->buttons();
    const bool leftHeld = held.testFlag(Qt::LeftButton);
    // Over the dial with the left button up: the hand cursor, nothing more.
    if (ICanvasPointerTool* dial = PointerTool(CanvasToolSlot::FineRotationDial); dial && !leftHeld) {
        if (const auto cursor = dial->HoverCursor(p, held)) {
            setCursor(*cursor);
            return;
        }
    }
    // A tool's drag in progress takes the move.
    for (ICanvasPointerTool* tool : FTools) {
        if (tool && tool->Drag(p, held)) {
            SyncTimers();
            return;
        }
    }
    // Over an overlay the cursor changes and nothing moves: a pan or divider drag
    // resumes with the next move outside, from where it left off.
    for (CanvasToolSlot slot : {CanvasToolSlot::TextOverlay, CanvasToolSlot::Watermark}) {
        if (ICanvasPointerTool* tool = PointerTool(slot)) {
            if (const auto cursor = tool->HoverCursor(p, held)) {
                setCursor(*cursor);
                return;
            }
        }
    }
    if (!FView.DividerDragging() && !FView.IsPanning()) unsetCursor();
    if (FView.DividerDragging()) {
        if (leftHeld) {
            setCursor(Qt::SplitHCursor);
            FView.SetDividerX(p.x());
        } else {
            FView.EndDividerDrag();
            unsetCursor();
        }
    } else if (FView.IsPanning()) {
        setCursor(Qt::SizeAllCursor);
        FView.PanStep(p, leftHeld);
        if (!FView.IsPanning()) unsetCursor();
    }
    SyncTimers();
}

void CanvasBox::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    const QPointF p = ToCanvas(event->position());
    const Qt::MouseButton button = event->button();
    // The end of a dial drag is all a release does then.
    if (ICanvasPointerTool* dial = PointerTool(CanvasToolSlot::FineRotationDial); dial && dial->Release(button, p))
        return;
    // Otherwise every drag ends.
    for (CanvasToolSlot slot : {CanvasToolSlot::TextOverlay, CanvasToolSlot::Watermark})
        if (ICanvasPointerTool* tool = PointerTool(slot)) tool->Release(button, p);
    if (FView.DividerDragging()) {
        FView.EndDividerDrag();
        unsetCursor();
    }
    if (button == Qt::LeftButton && FView.IsPanning()) {
        FView.EndPan(p);
        unsetCursor();
        StartGlideIfRunning();
    }
    if (button == Qt::RightButton && FRightPreview) {
        FRightPreview = false;
        update();
    }
    SyncTimers();
}

void CanvasBox::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    const QPointF p = ToCanvas(event->position());
    // The second press of a double click is a press like the first.
    PointerPressed(event->button(), p);
    if (event->button() == Qt::LeftButton) {
        // The watermark's, then the text's rotation handle; while the text tool's window
        // is open the full-screen view never opens.
        bool kept = false;
        for (CanvasToolSlot slot : {CanvasToolSlot::Watermark, CanvasToolSlot::TextOverlay})
            if (ICanvasPointerTool* tool = PointerTool(slot)) kept = tool->DoubleClick(p) || kept;
        if (!kept && FResult) {
            if (FullScreenRequested) FullScreenRequested();
            // The press of the double click started a pan; it ends here.
            FView.CancelPan();
            unsetCursor();
        }
    }
    SyncTimers();
}

void CanvasBox::wheelEvent(QWheelEvent* event) {
    // Always handled: the scroll box never scrolls by wheel.
    if (FView.IsPanning()) unsetCursor();
    FView.MouseWheel(event->angleDelta().y(), ToCanvas(event->position()));
    SyncTimers();
    event->accept();
}

bool CanvasBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched != FSplitterBar) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::LeftButton) FView.BeginDividerDrag();
            return true;
        }
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (!FView.DividerDragging()) return true;
            if (me->buttons().testFlag(Qt::LeftButton))
                FView.SetDividerX(ToCanvas(FSplitterBar->mapTo(this, me->position())).x());
            else
                FView.EndDividerDrag();
            return true;
        }
        case QEvent::MouseButtonRelease:
            FView.EndDividerDrag();
            return true;
        default: return QWidget::eventFilter(watched, event);
    }
}

} // namespace tq
