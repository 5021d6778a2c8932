/*
 * Turns pointer input over the canvas into strokes in the stroke model's mask and draws the
 * preview and the brush ring on top of the picture. Press, move and release pass panel coordinates
 * to the model, which gets the picture's on-screen rectangle from the canvas view beforehand. A
 * finished stroke is announced by a callback, and the owner then fetches mask, bounds and opacity
 * from here. The same handlers serve Ctrl panning, so they settle whether a gesture pans before
 * they paint. An event filter adds canvas resizes, hover on the close button and dragging of the
 * control block.
 */
#include "app/brushes/manual_brush_panel.h"

#include "app/canvas/canvas_box.h"
#include "app/shell/theme.h"
#include "core/theme_colors.h"

#include <QElapsedTimer>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <cmath>

namespace tq {

namespace {

// The timer starts at the first call, so readings are milliseconds since then, independent of the
// wall clock. The cast wraps after about 49 days; an unsigned difference of two readings stays
// right across one wrap.
uint32_t SteadyMs() {
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return static_cast<uint32_t>(t.elapsed());
}

// The range goes in before the value: a new QSlider spans 0..99, so a larger start value set first
// would be cut to 99.
QSlider* MakeSlider(QWidget* parent, int max, int value, const char* name) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(0, max);
    s->setValue(value);
    s->setFixedWidth(265);
    return s;
}

constexpr QSize kControlsSize{300, 188};
// The control block's opacity at rest and under the pointer.
constexpr double kControlsResting = 0.8;
constexpr double kControlsHovered = 1.0;

// The mask drops the alpha byte and the zero padding keeps six digits: 0xFF00000A gives "#00000A".
QString Hex(AlphaColor c) { return QStringLiteral("#%1").arg(c & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper(); }

} // namespace

// Mouse tracking is on because the ring has to follow the pointer with no button down. The sliders
// get their start values before their signals are connected, so the stamp is built explicitly at
// the end.
ManualBrushPanel::ManualBrushPanel(CanvasBox& canvas) : QWidget(&canvas), canvas_(canvas) {
    setObjectName(QStringLiteral("manualBrushPanel"));
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    setGeometry(canvas.rect());
    clock = SteadyMs;
    // A child without a layout does not grow with its parent; the filter sees the canvas's resize
    // events and lets the panel follow.
    canvas.installEventFilter(this);

    // The control block, laid out as designed (its captions in English: the window
    // translates and fits them).
    controls_ = new QWidget(this);
    controls_->setObjectName(QStringLiteral("manualBrushControls"));
    controls_->setFixedSize(kControlsSize);
    controls_->setAttribute(Qt::WA_StyledBackground);
    controls_->setCursor(Qt::SizeAllCursor);
    controls_->installEventFilter(this);
    controlsOpacity_ = new QGraphicsOpacityEffect(controls_);
    controlsOpacity_->setOpacity(kControlsResting);
    controls_->setGraphicsEffect(controlsOpacity_);
    auto label = [&](const char* name, const char* text, QRect at) {
        auto* l = new QLabel(QLatin1String(text), controls_);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(at);
        QFont font = l->font();
        font.setPixelSize(16);
        l->setFont(font);
        return l;
    };
    // The captions reach to the close button, the switch's to the switch.
    label("manualBrushSizeLabel", "Size", QRect(16, 12, 248, 22));
    size_ = MakeSlider(controls_, 500, 50, "manualBrushSize");
    size_->setGeometry(16, 34, 265, 19);
    label("manualBrushSoftnessLabel", "Softness", QRect(16, 58, 265, 22));
    softness_ = MakeSlider(controls_, 100, 50, "manualBrushSoftness");
    softness_->setGeometry(16, 80, 265, 19);
    label("manualBrushOpacityLabel", "Opacity", QRect(16, 104, 265, 22));
    opacity_ = MakeSlider(controls_, 100, 50, "manualBrushOpacity");
    opacity_->setGeometry(16, 126, 265, 19);
    label("manualBrushEraserLabel", "Smart eraser", QRect(16, 154, 219, 22));
    eraserSwitch_ = new QPushButton(controls_);
    eraserSwitch_->setObjectName(QStringLiteral("manualBrushEraserSwitch"));
    eraserSwitch_->setCheckable(true);
    eraserSwitch_->setGeometry(243, 158, 38, 18);
    eraserSwitch_->setCursor(Qt::PointingHandCursor);
    eraserThumb_ = new QWidget(eraserSwitch_);
    eraserThumb_->setObjectName(QStringLiteral("manualBrushEraserThumb"));
    eraserThumb_->setAttribute(Qt::WA_StyledBackground);
    // A click on the thumb lands on the switch beneath it.
    eraserThumb_->setAttribute(Qt::WA_TransparentForMouseEvents);
    eraserThumb_->setGeometry(1, 1, 16, 16);
    closeButton_ = new QPushButton(QStringLiteral("\u00D7"), controls_);
    closeButton_->setObjectName(QStringLiteral("manualBrushCloseButton"));
    closeButton_->setProperty("noTranslate", true);
    closeButton_->setGeometry(268, 8, 26, 26);
    closeButton_->setCursor(Qt::PointingHandCursor);
    closeButton_->installEventFilter(this);
    // The panel keeps its own colours for both themes.
    setProperty(kThemeSkipProperty, true);
    // Has to come after the close button is created, since the theme is applied to that button
    // too.
    ApplyTheme(IsLightTheme());

    // A size change also alters the ring, hence the repaint; softness changes the stamp alone.
    // Opacity has no connection: it is read from its slider when asked for.
    connect(size_, &QSlider::valueChanged, this, [this] {
        RebuildStamp();
        update();
    });
    connect(softness_, &QSlider::valueChanged, this, [this] { RebuildStamp(); });
    // `clicked` is not emitted by setChecked, so ToggleEraser can set the switch without calling
    // itself again.
    connect(eraserSwitch_, &QPushButton::clicked, this, [this] { ToggleEraser(); });
    connect(closeButton_, &QPushButton::clicked, this, [this] {
        // Deferred: the panel goes away with the close.
        QTimer::singleShot(0, this, [this] {
            if (closeRequested) closeRequested();
        });
    });
    cursorTimer_ = new QTimer(this);
    // 25 repaints a second, running from the pointer's entry until it leaves.
    cursorTimer_->setInterval(40);
    connect(cursorTimer_, &QTimer::timeout, this, [this] { update(); });
    RebuildStamp();
}

void ManualBrushPanel::ApplyTheme(bool light) {
    light_ = light;
    const AlphaColor off = MapThemeColor(0x2EFFFFFFu, light);
    // The two-string arg fills %1 and %2 together; each later arg fills the lowest marker left, so
    // the order red, green, blue, alpha matters. An unmapped 0x2EFFFFFF would read rgba(255, 255,
    // 255, 46).
    controls_->setStyleSheet(
        QStringLiteral("#manualBrushControls { background: %1; border-radius: 15px; }"
                       " QLabel { color: %2; }"
                       " #manualBrushEraserSwitch { background: rgba(%3, %4, %5, %6); border: none; border-radius: 8px; }"
                       " #manualBrushEraserSwitch:checked { background: #61B9D2; }"
                       " #manualBrushEraserThumb { background: #808080; border-radius: 8px; }")
            .arg(Hex(MapThemeColor(0xFF314158u, light)), Hex(MapTextColor(0xFFFFFFFFu, light)))
            .arg((off >> 16) & 0xFF)
            .arg((off >> 8) & 0xFF)
            .arg(off & 0xFF)
            .arg(off >> 24));
    // The cross's colour depends on the theme, so the button is restyled here with its hover state
    // kept.
    ShowCloseButton(closeHovered_);
}

void ManualBrushPanel::ShowCloseButton(bool hovered) {
    closeHovered_ = hovered;
    // Under the pointer: a red plate and a white cross; else no plate and a cross in
    // the theme's text colour.
    closeButton_->setStyleSheet(
        QStringLiteral("#manualBrushCloseButton { background: %1; border: none; border-radius: 6px; color: %2;"
                       " padding: 0px; font-size: 18px; }")
            .arg(hovered ? QStringLiteral("#FF0000") : QStringLiteral("transparent"),
                 hovered || !light_ ? QStringLiteral("#FFFFFF") : QStringLiteral("#2A3744")));
}

double ManualBrushPanel::ControlsOpacity() const { return controlsOpacity_->opacity(); }

// The slider's 0..100 as a fraction: 50 gives 0.5.
float ManualBrushPanel::Opacity() const { return opacity_->value() / 100.0f; }
int ManualBrushPanel::SizeValue() const { return size_->value(); }
int ManualBrushPanel::SoftnessValue() const { return softness_->value(); }
int ManualBrushPanel::OpacityValue() const { return opacity_->value(); }
// Where the block really stands, also when it was put at the default place.
QPoint ManualBrushPanel::ControlsPos() const { return controls_->pos(); }

// setValue emits nothing when the value is unchanged, so the closing RebuildStamp makes the tip
// match the sliders in either case. Values outside a slider's range are clamped by it.
void ManualBrushPanel::SetSliders(int size, int softness, int opacity) {
    size_->setValue(size);
    softness_->setValue(softness);
    opacity_->setValue(opacity);
    RebuildStamp();
}

// Works on a copy of the current tip so that the eraser flag survives. The size is a diameter in
// the slider's units; softness 50 becomes 0.5.
void ManualBrushPanel::RebuildStamp() {
    BrushTip tip = model_.Tip();
    tip.size = float(size_->value());
    tip.softness = softness_->value() / 100.0f;
    model_.SetTip(tip);
}

// The tip in the model decides, and the switch is set from it. That holds for a click, where the
// button has already flipped itself, and for a call from code, where it has not.
void ManualBrushPanel::ToggleEraser() {
    BrushTip tip = model_.Tip();
    tip.eraser = !tip.eraser;
    model_.SetTip(tip);
    eraserSwitch_->setChecked(tip.eraser);
    // The thumb slides across in 50 ms.
    if (thumbSlide_) thumbSlide_->stop();
    // Without a start value the slide begins where the thumb is, so a quick second toggle turns it
    // round midway. The animation deletes itself when stopped, and the QPointer then becomes null
    // instead of dangling.
    auto* slide = new QPropertyAnimation(eraserThumb_, "pos", eraserThumb_);
    slide->setDuration(50);
    slide->setEasingCurve(QEasingCurve::Linear);
    // On: 38 - 16 - 1 = 21; off: 1. Both leave a margin of one pixel.
    slide->setEndValue(QPoint(tip.eraser ? eraserSwitch_->width() - eraserThumb_->width() - 1 : 1, 1));
    thumbSlide_ = slide;
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    // The empty sheet gives the thumb back to the grey rule in the control block's sheet.
    eraserThumb_->setStyleSheet(tip.eraser ? QStringLiteral("background: white;") : QString());
    // Softness and opacity mean nothing to the eraser: their labels and sliders are
    // disabled and dimmed to 0.6.
    for (QWidget* w : {static_cast<QWidget*>(softness_), static_cast<QWidget*>(opacity_),
                       static_cast<QWidget*>(findChild<QLabel*>(QStringLiteral("manualBrushSoftnessLabel"))),
                       static_cast<QWidget*>(findChild<QLabel*>(QStringLiteral("manualBrushOpacityLabel")))}) {
        // The labels are looked up by the object names given in the constructor; a name changed in
        // one place alone would leave that label undimmed.
        if (!w) continue;
        w->setEnabled(!tip.eraser);
        // The effect is made at the first toggle and reused afterwards; the widget owns it.
        auto* dim = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
        if (!dim) {
            dim = new QGraphicsOpacityEffect(w);
            w->setGraphicsEffect(dim);
        }
        dim->setOpacity(tip.eraser ? 0.6 : 1.0);
    }
    RebuildStamp();
}

// The view's rectangle counts from outside the viewport, so the viewport's position is taken off:
// a left edge at 120 with the viewport at 100 gives 20. Empty when the view shows no picture,
// which paintEvent checks before dividing by its size.
QRectF ManualBrushPanel::PictureRect() const {
    const QRectF r = canvas_.View().ImageScreenRect();
    if (r.isEmpty()) return {};
    return r.translated(-canvas_.View().ViewportPos());
}

// Needed before a point is given to the model, because zoom, pan or a resize changes how panel
// points map to picture pixels. Without a result picture the model is left as it was.
void ManualBrushPanel::SyncWithView() {
    setGeometry(canvas_.rect());
    const std::optional<QSize>& size = canvas_.View().ResultSize();
    if (size) model_.Sync(*size, PictureRect());
}

// The geometry is set before the controls are placed, since their default place is measured from
// the panel's height.
void ManualBrushPanel::Initialize(QSize picture, QPoint controls) {
    controlsPos_ = controls;
    model_.ForgetPicture();
    setGeometry(canvas_.rect());
    model_.Sync(picture, PictureRect());
    RepositionControls();
    RebuildStamp();
    raise();
    update();
}

void ManualBrushPanel::UpdatePan() {
    SyncWithView();
    update();
}

void ManualBrushPanel::RepositionControls() {
    // One positive coordinate is enough to use the point, so (0, 40) counts. Otherwise the block
    // sits 20 from the left and bottom edges: a panel 600 high gives y = 600 - 188 - 20 = 392.
    if (controlsPos_.x() > 0 || controlsPos_.y() > 0)
        controls_->move(controlsPos_);
    else
        controls_->move(20, height() - controls_->height() - 20);
    controls_->raise();
}

void ManualBrushPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();  // the canvas beneath takes right and middle presses
        return;
    }
    // Returns without ignoring the event, so a press made while a stroke is being applied is
    // swallowed and does not reach the canvas.
    if (model_.Applying()) return;
    const QPointF p = event->position();
    if (event->modifiers() & Qt::ControlModifier) {
        ctrlPanning_ = true;
        panLast_ = p;
        setCursor(Qt::SizeAllCursor);
        return;
    }
    // Synchronised right before Begin, so the first point is mapped with the picture's present
    // position. The time passed along is what SwitchToPan is later judged against.
    SyncWithView();
    if (model_.Begin(p, clock())) update(model_.StampDirtyRect(p).toAlignedRect());
}

void ManualBrushPanel::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    // Taken before mouse_ changes: the union covers the old ring, to wipe it, and the new one, to
    // draw it.
    QRectF area = model_.StampDirtyRect(mouse_).united(model_.StampDirtyRect(p));
    mouse_ = p;
    ctrlHeld_ = event->modifiers() & Qt::ControlModifier;
    // The model decides from Ctrl and the time whether a stroke just begun becomes a pan. Panning
    // then counts from this point, so the picture does not jump by the distance already moved.
    if (model_.SwitchToPan(ctrlHeld_, clock())) {
        ctrlPanning_ = true;
        panLast_ = p;
        setCursor(Qt::SizeAllCursor);
        update();
        return;
    }
    if (ctrlPanning_) {
        // Moves by the step since the last event: from 100 to 108 pans by 8. UpdatePan then tells
        // the model where the picture now lies.
        canvas_.View().PanBy(p - panLast_);
        panLast_ = p;
        canvas_.update();
        UpdatePan();
        return;
    }
    setCursor(ctrlHeld_ ? Qt::SizeAllCursor : Qt::CrossCursor);
    // MoveTo returns the area it painted; joined with the ring's area it needs one update.
    if (model_.Drawing()) area = area.united(model_.MoveTo(p));
    update(area.toAlignedRect());
}

void ManualBrushPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->ignore();
        return;
    }
    const QPointF p = event->position();
    // A stroke can still turn into a pan at the release. No move follows, so ctrlPanning_ stays
    // unset.
    if (model_.SwitchToPan(event->modifiers() & Qt::ControlModifier, clock())) {
        update();
        return;
    }
    if (ctrlPanning_) {
        ctrlPanning_ = false;
        setCursor(Qt::CrossCursor);
        return;
    }
    if (event->button() != Qt::LeftButton || !model_.Drawing() || model_.Applying()) {
        event->ignore();
        return;
    }
    mouse_ = p;
    // The callback comes last because the owner reads the mask and its bounds inside it, which
    // requires the stroke to be closed.
    if (model_.End(p)) {
        update();
        if (strokeEnded) strokeEnded();
    }
}

void ManualBrushPanel::wheelEvent(QWheelEvent* event) { event->ignore(); }

void ManualBrushPanel::enterEvent(QEnterEvent* event) {
    SyncWithView();
    controlsOpacity_->setOpacity(kControlsResting);
    mouseIn_ = true;
    // Set here so that the ring appears in the right place before the first move.
    mouse_ = event->position();
    cursorTimer_->start();
}

void ManualBrushPanel::leaveEvent(QEvent*) {
    // Clearing this hides the ring, and the update at the end wipes the last one drawn. A leave
    // event carries no position, so the model gets mouse_, the last point seen.
    mouseIn_ = false;
    ctrlHeld_ = false;
    if (ctrlPanning_) {
        ctrlPanning_ = false;
        setCursor(Qt::CrossCursor);
    }
    cursorTimer_->stop();
    // A stroke leaving the canvas stays in the mask, applied with the next one.
    if (model_.Drawing()) model_.Leave(mouse_);
    update();
}

// Resizes and close-button hovers are merely observed and pass on. The left-button drag of the
// control block returns true, which keeps it from the panel beneath, where it would start a
// stroke.
bool ManualBrushPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &canvas_ && event->type() == QEvent::Resize) {
        setGeometry(canvas_.rect());
        RepositionControls();
    }
    if (watched == closeButton_) {
        if (event->type() == QEvent::Enter) ShowCloseButton(true);
        else if (event->type() == QEvent::Leave) ShowCloseButton(false);
    }
    if (watched == controls_) {
        const QEvent::Type type = event->type();
        const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease;
        // The cast is valid for these three types alone; Enter and Leave arrive as other classes,
        // so the pointer stays null for them.
        auto* me = mouse ? static_cast<QMouseEvent*>(event) : nullptr;
        switch (type) {
        // Solid under the pointer; leaving it, the pointer is back over the canvas.
        case QEvent::Enter: controlsOpacity_->setOpacity(kControlsHovered); break;
        case QEvent::Leave: controlsOpacity_->setOpacity(kControlsResting); break;
        case QEvent::MouseButtonPress:
            if (me->button() == Qt::LeftButton) {
                controlsOpacity_->setOpacity(kControlsResting);
                dragging_ = true;
                dragStartPos_ = controls_->pos();
                // Global coordinates, because the block moves with the pointer and local ones
                // would shift along with it.
                dragStartMouse_ = me->globalPosition().toPoint();
                return true;
            }
            break;
        case QEvent::MouseMove:
            if (dragging_) {
                const QPoint d = me->globalPosition().toPoint() - dragStartMouse_;
                // Keeps the block inside the panel: 800 wide allows x up to 500, so a start of 400
                // moved by 150 stops there. The outer max wins when the panel is narrower than the
                // block and pins it to 0.
                const int x = std::max(0, std::min(dragStartPos_.x() + d.x(), width() - controls_->width()));
                const int y = std::max(0, std::min(dragStartPos_.y() + d.y(), height() - controls_->height()));
                controls_->move(x, y);
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (dragging_) {
                dragging_ = false;
                // Remembered so that the next canvas resize puts the block back where it was
                // dropped.
                controlsPos_ = controls_->pos();
                return true;
            }
            break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ManualBrushPanel::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setClipRect(event->rect());
    const QRectF r = PictureRect();
    const QSize size = model_.PictureSize();
    if (model_.Drawing() && !model_.LiveSurface().isNull() && !r.isEmpty() && !size.isEmpty()) {
        // Panel pixels per picture pixel. The exposed area is mapped back to picture pixels and
        // widened by 2 for rounding: with 2000 pixels shown 500 wide, sx is 0.25, and an exposed
        // edge 100 from the picture's left gives 400 - 2 = 398. The empty checks above keep the
        // divisions from zero.
        const double sx = r.width() / size.width(), sy = r.height() / size.height();
        const QRectF c = event->rect();
        const QRect part =
            QRect(QPoint(int(std::floor((c.left() - r.left()) / sx)) - 2, int(std::floor((c.top() - r.top()) / sy)) - 2),
                  QPoint(int(std::ceil((c.right() - r.left()) / sx)) + 2, int(std::ceil((c.bottom() - r.top()) / sy)) + 2))
                .intersected(QRect(QPoint(0, 0), size));
        if (!part.isEmpty()) {
            // The stroke's coverage in magenta at 75 %.
            QImage tinted = model_.LiveSurface().copy(part);
            {
                // SourceIn keeps the shape of the coverage and takes the fill's colour: full
                // coverage ends at alpha 192, half at about 96. The painter's scope closes before
                // the image is drawn, and the model's surface stays untouched, as this is a copy.
                QPainter t(&tinted);
                t.setCompositionMode(QPainter::CompositionMode_SourceIn);
                t.fillRect(tinted.rect(), QColor(255, 0, 255, 0xC0));
            }
            p.save();
            // Narrowed for the stroke alone; the restore lets the ring reach beyond the picture's
            // edge.
            p.setClipRect(r, Qt::IntersectClip);
            p.drawImage(QRectF(r.left() + part.left() * sx, r.top() + part.top() * sy, part.width() * sx,
                               part.height() * sy),
                        tinted);
            p.restore();
        }
    }
    if (mouseIn_ && !dragging_ && !ctrlHeld_) {
        // In panel pixels, whatever the zoom: size 50 draws a ring of radius 25. The dark ring 1.5
        // further out keeps the white one visible on bright pictures.
        const double radius = model_.Tip().size / 2.0;
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, 1.5));
        p.drawEllipse(mouse_, radius, radius);
        p.setPen(QPen(QColor(0, 0, 0, 0xCC), 1.0));
        p.drawEllipse(mouse_, radius + 1.5, radius + 1.5);
    }
}

} // namespace tq
