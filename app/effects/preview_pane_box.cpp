// The preview pane widget: drawing the region, the frame decoration and the progress
// ring, dragging and zooming the region, and the zoom pill.
#include "app/effects/preview_pane_box.h"

#include "app/shell/svg_icon.h"
#include "core/theme_colors.h"
#include "gfx/blur.h"
#include "gfx/parallel.h"
#include "gfx/rounding.h"
#include "gfx/resample.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <chrono>

namespace tq {

namespace {

constexpr double kFrameRadius = 16.0;
// Used without ThemeColor, so the ring looks alike in both themes.
constexpr QRgb kRingColour = 0xFF3B82F6;
constexpr uint32_t kPaneBackground = 0xFF111827;

// The zoom pill's body: a dark rounded rectangle with two thin separators.
class PreviewZoomPill : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ToQColor(0xFF111827));
        p.drawRoundedRect(QRectF(rect()), 15, 15);
        p.setPen(QPen(QColor(255, 255, 255, 60), 1));
        // On half units a 1-wide line fills one whole column: 31 to 32 here and 68 to 69 below,
        // just outside the percentage label, which spans 32 to 68.
        p.drawLine(QPointF(31.5, 10), QPointF(31.5, 26));
        p.drawLine(QPointF(68.5, 10), QPointF(68.5, 26));
    }
};

// The millisecond tick (counted from an arbitrary point long past).
int64_t MonotonicMs() {
    // The steady clock does not jump when the system time is changed, so the span between two
    // input ticks stays true.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A part of the pill; its pointer events go to `filter` (the pane).
QLabel* PillLabel(QWidget* pill, QObject* filter, const QString& name, const QRect& geometry) {
    auto* l = new QLabel(pill);
    l->setObjectName(name);
    l->setGeometry(geometry);
    l->setCursor(Qt::PointingHandCursor);
    l->setAlignment(Qt::AlignCenter);
    // Each part needs its own filter: a click reaching the pill through a label would name the
    // pill as the watched object, and eventFilter could not tell the icons apart.
    l->installEventFilter(filter);
    return l;
}

} // namespace

// An empty `clock` falls back to MonotonicMs; passing another one lets a caller control the ticks
// given to the model.
PreviewPaneBox::PreviewPaneBox(QWidget* parent, Clock clock)
    : QWidget(parent), FClock(clock ? std::move(clock) : Clock(MonotonicMs)) {
    setObjectName(QStringLiteral("previewPane"));
    setCursor(Qt::SizeAllCursor);
    resize(int(kPreviewPaneSide), int(kPreviewPaneSide));

    FPercent = new QLabel(QStringLiteral("0%"), this);
    FPercent->setObjectName(QStringLiteral("previewPercent"));
    QFont f = FPercent->font();
    f.setPixelSize(13);
    FPercent->setFont(f);
    QPalette pal = FPercent->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    FPercent->setPalette(pal);
    FPercent->setAlignment(Qt::AlignCenter);
    FPercent->setGeometry(87, 104, 50, 17);
    // Presses on the percentage fall through to the pane, so a drag can start in its middle.
    FPercent->setAttribute(Qt::WA_TransparentForMouseEvents);
    FPercent->hide();

    FPill = new PreviewZoomPill(this);
    FPill->setObjectName(QStringLiteral("previewZoomPill"));
    FPill->setGeometry(65, 188, 100, 36);
    FPill->setCursor(Qt::PointingHandCursor);
    FPill->setProperty("themeSkip", true);
    FPillOpacity = new QGraphicsOpacityEffect(FPill);
    // The pill is made transparent, not hidden: a hidden widget would get no Enter event and could
    // never show itself again.
    FPillOpacity->setOpacity(0);
    FPill->setGraphicsEffect(FPillOpacity);
    FPill->installEventFilter(this);
    FZoomOut = PillLabel(FPill, this, QStringLiteral("previewZoomOut"), QRect(10, 10, 16, 16));
    FZoomOut->setPixmap(SvgIconPixmap(QStringLiteral("zoom_out"), 0xFFD5D5D5, 16));
    FZoomIn = PillLabel(FPill, this, QStringLiteral("previewZoomIn"), QRect(74, 10, 16, 16));
    FZoomIn->setPixmap(SvgIconPixmap(QStringLiteral("zoom_in"), 0xFFD5D5D5, 16));
    FZoomText = PillLabel(FPill, this, QStringLiteral("previewZoomText"), QRect(32, 0, 36, 36));
    FZoomText->setText(QStringLiteral("100%"));
    QFont small = FZoomText->font();
    small.setPixelSize(11);
    FZoomText->setFont(small);
    FZoomText->setPalette(pal);
}

double PreviewPaneBox::PillOpacity() const { return FPillOpacity->opacity(); }

void PreviewPaneBox::SetPillOpacity(double opacity) { FPillOpacity->setOpacity(opacity); }

void PreviewPaneBox::SetPictures(const SharedPicture& result, const SharedPicture& source) {
    FResult = result;
    FSource = source;
}

// Without a usable result this is QSize(), -1 by -1, for which isEmpty() is true;
// DrawZoomedPreview relies on that to leave early.
QSize PreviewPaneBox::ResultSize() const {
    return FResult && !FResult->isNull() ? FResult->size() : QSize();
}

void PreviewPaneBox::ShowNewPicture(int inset) {
    const QSize picture = ResultSize();
    FPane.PictureOpened(picture);
    // A 1000 x 800 picture with inset 100 starts at (400, 300). The start must be set before the
    // drawing below, which asks the model for its region.
    FPane.SetStart(picture.width() / 2 - inset, picture.height() / 2 - inset);
    FZoomText->setText(FPane.ZoomLabelText());
    DrawZoomedPreview();
}

// The region is worked out from the result's size but cut from the source's pixels, so both
// pictures must share one coordinate system. Without a usable source the result's own pixels are
// drawn.
void PreviewPaneBox::DrawZoomedPreview() {
    const QSize picture = ResultSize();
    if (picture.isEmpty()) return;
    const QRectF region = FPane.DrawRegion(picture);
    const SharedPicture& pixels = FSource && !FSource->isNull() ? FSource : FResult;
    const QSizeF pane = FPane.PaneSize();
    const double ratio = devicePixelRatioF();
    // Sized in device pixels: a 225 pane at ratio 2 gives 450 x 450. The lower bound of 1 keeps a
    // collapsed pane from asking for an empty surface.
    QImage bitmap = MakeSurface(std::max(1, RoundI(pane.width() * ratio)), std::max(1, RoundI(pane.height() * ratio)));
    // If no surface could be made, the pane keeps what it showed before.
    if (bitmap.isNull()) return;
    bitmap.fill(ToQColor(ThemeColor(kPaneBackground)));
    // The region fills the pane: source pixel p shows at (p − start) × pane / extent.
    const double sx = bitmap.width() / region.width(), sy = bitmap.height() / region.height();
    // With a 450-wide bitmap and a region 112.5 wide starting at 100, sx is 4: source x 100 lands
    // at 0 and 212.5 at 450.
    const QTransform map(sx, 0, 0, sy, -region.left() * sx, -region.top() * sy);
    DrawImageTransformed(bitmap, *pixels, map, ResampleFilter::Mitchell);
    // Set only after the drawing, because the map above already counts in device pixels.
    bitmap.setDevicePixelRatio(ratio);
    FShown = bitmap;
    update();
}

void PreviewPaneBox::ShowPicture(const QImage& picture) {
    // Any size will do, since paintEvent stretches the picture over the whole pane. It stays until
    // the next call or the next DrawZoomedPreview.
    FShown = picture;
    update();
}

void PreviewPaneBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The model derives its region from this size, so it must follow the widget. The shown picture
    // is not redrawn here, only stretched until something replaces it.
    FPane.SetPaneSize(QSizeF(size()));
    FDecoration = QImage();
}

const QImage& PreviewPaneBox::Decoration() {
    const bool light = IsLightTheme();
    const double ratio = devicePixelRatioF();
    const QSize pixels(RoundI(width() * ratio), RoundI(height() * ratio));
    // The size is compared in device pixels, so moving to a screen with another ratio rebuilds the
    // image even though the widget keeps its size.
    if (!FDecoration.isNull() && FDecoration.size() == pixels && FDecorationLight == light) return FDecoration;
    FDecorationLight = light;
    const QRectF a(QPointF(0, 0), QSizeF(size()));
    const QRectF frame = a.adjusted(1.5, 1.5, -1.5, -1.5);
    // Inner shadow: everything outside the frame shifted by (6, 6), blurred, so the top
    // and left inner edges darken.
    QImage shadow(pixels, kPixelFormat);
    shadow.fill(ToQColor(light ? 0xB0000000 : 0xF2000000));
    {
        QPainter p(&shadow);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(ratio, ratio);
        // Clear mode erases whatever the path covers; the brush colour passed below has no effect.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        QPainterPath hole;
        // In a 225 pane the frame runs from 1.5 to 223.5 and the hole from 7.5 to 229.5. A dark
        // band is left at the top and left, while the right and bottom are cut away to the edge.
        hole.addRoundedRect(frame.translated(6, 6), kFrameRadius, kFrameRadius);
        p.fillPath(hole, Qt::black);
    }
    // The painter's block has ended by now, so the shadow is complete when it is read. The blur
    // works on device pixels, hence the scaling by the ratio.
    QImage decoration = GaussianBlur(shadow, float(10 * ratio), float(10 * ratio), BlurEdge::Clamp);
    {
        // Rounded corners: outside the frame the pane shows the panel colour.
        QPainter p(&decoration);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(ratio, ratio);
        QPainterPath outside;
        outside.addRect(a);
        QPainterPath rounded;
        rounded.addRoundedRect(frame, kFrameRadius, kFrameRadius);
        // Source mode replaces the shadow in the corners; normal blending could let it show
        // through.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillPath(outside.subtracted(rounded), ToQColor(ThemeColor(kPaneBackground)));
    }
    decoration.setDevicePixelRatio(ratio);
    FDecoration = decoration;
    return FDecoration;
}

// Layers go from bottom to top: the picture, the decoration, the ring. The percentage label and
// the pill are child widgets and come out above them all.
void PreviewPaneBox::paintEvent(QPaintEvent*) {
    // The pane is painted while effects run, also outside the window's repaint (a grab):
    // Qt's scaled drawing waits for parts it queues on the pool the effect keeps busy.
    const MainThreadPaintScope paintRoom;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!FShown.isNull()) p.drawImage(QRectF(rect()), FShown, QRectF(FShown.rect()));
    // Without a result picture the empty pane's image is shown bare, with neither shadow nor
    // rounded corners.
    if (FResult) p.drawImage(QPointF(0, 0), Decoration());
    // Asked anew at every paint, so whoever changes the percentage must also call update(). With
    // no callback set it counts as 0.
    const int percent = ProgressPercent ? ProgressPercent() : 0;
    if (const auto ring = PreviewProgressRing(QRectF(FPercent->geometry()), percent)) {
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(QColor::fromRgba(kRingColour), 3);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        const QRectF box(ring->centre - QPointF(ring->radius, ring->radius), QSizeF(2 * ring->radius, 2 * ring->radius));
        // Qt counts angles counter-clockwise from 3 o'clock in 1/16 degree.
        p.drawArc(box, RoundI(-ring->startDegrees * 16), RoundI(-ring->sweepDegrees * 16));
    }
}

// Every input handler ends here. The signal goes last, so a listener that reads the zoom, the
// start or the shown picture finds them up to date.
void PreviewPaneBox::Apply(const PreviewReaction& reaction) {
    if (reaction.redraw) DrawZoomedPreview();
    if (reaction.zoomLabelChanged) FZoomText->setText(FPane.ZoomLabelText());
    emit Reacted(reaction);
}

void PreviewPaneBox::mousePressEvent(QMouseEvent* event) {
    // The pointer stays with the pane until the release (Qt grabs it on a press).
    Apply(FPane.Press(event->position()));
    event->accept();
}

void PreviewPaneBox::mouseMoveEvent(QMouseEvent* event) {
    // Moves with another button held arrive too; the flag tells the model whether this one is a
    // left-button drag.
    Apply(FPane.Move(event->position(), event->buttons().testFlag(Qt::LeftButton), ResultSize(), FClock()));
}

void PreviewPaneBox::mouseReleaseEvent(QMouseEvent*) { Apply(FPane.Release()); }

void PreviewPaneBox::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    // The horizontal delta steps in when the vertical one is 0, so a sideways wheel zooms as well.
    const PreviewReaction r = FPane.Wheel(delta.y() != 0 ? delta.y() : delta.x(), ResultSize(), FClock());
    Apply(r);
    if (r.handled) event->accept();
}

// Returning true swallows the event, false lets the part handle it as usual. Objects other than
// the pill and its three labels go to the base class.
bool PreviewPaneBox::eventFilter(QObject* watched, QEvent* event) {
    const bool pill = watched == FPill;
    const bool icon = watched == FZoomIn || watched == FZoomOut;
    const bool text = watched == FZoomText;
    if (!pill && !icon && !text) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Enter:
        SetPillOpacity(0.8);
        if (pill || text) FZoomText->setText(FPane.ZoomLabelText());
        return false;
    case QEvent::Leave:
        // Leaving the percentage label alone does not fade the pill. A pointer going straight from
        // it out of the pill also gives the pill its own Leave, which does.
        if (pill || icon) SetPillOpacity(0);
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        return true;  // the pill's clicks never reach the pane below
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        auto* w = static_cast<QWidget*>(watched);
        // Qt sends the release to the widget that was pressed, even when the pointer has moved off
        // it, so a click that slides away is dropped here.
        if (e->button() != Qt::LeftButton || !w->rect().contains(e->position().toPoint())) return true;
        const QSize picture = ResultSize();
        const int64_t now = FClock();
        // The second of two quick clicks arrives as a double click, but its release still comes
        // here, so both count. The percentage and the pill's bare body both reset the zoom.
        if (watched == FZoomIn) Apply(FPane.ZoomInClick(picture, now));
        else if (watched == FZoomOut) Apply(FPane.ZoomOutClick(picture, now));
        else Apply(FPane.ResetZoomClick(picture, now));
        return true;
    }
    default: return false;
    }
}

} // namespace tq
