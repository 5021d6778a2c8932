/*
 * Holds one text and one watermark overlay above the canvas and lets the user move, resize, turn,
 * fade and nudge them. Positions and sizes are kept in picture pixels; screen boxes are derived
 * from them with the current zoom and origin whenever they are drawn or hit-tested. Pointer events
 * reach shared handlers with a flag naming the overlay. Press records the kind of drag and its
 * starting values, Drag computes the new state from those, and EndDrags clears them. Changes ask a
 * transparent layer to repaint, which calls back into Paint.
 */
#include "app/canvas/overlay_tools.h"

#include "app/canvas/canvas_box.h"
#include "workspace/overlay_handles.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tq {

// The pointer side of one overlay, asked by the canvas in its slot.
class TextPointer : public ICanvasPointerTool {
public:
    explicit TextPointer(OverlayTools& o, bool watermark) : FO(o), FWatermark(watermark) {}
    bool Press(Qt::MouseButton, QPointF p) override { return FO.Press(FWatermark, p); }
    bool Drag(QPointF p, Qt::MouseButtons held) override { return FO.Drag(FWatermark, p, held); }
    std::optional<Qt::CursorShape> HoverCursor(QPointF p, Qt::MouseButtons) override { return FO.Hover(FWatermark, p); }
    bool Release(Qt::MouseButton, QPointF) override {
        FO.EndDrags(FWatermark);
        return false;
    }
    bool DoubleClick(QPointF p) override { return FO.DoubleClick(FWatermark, p); }

private:
    OverlayTools& FO;
    bool FWatermark;
};

namespace {

// A transparent layer over the canvas that draws the overlays and lets every pointer
// event through to the canvas.
class OverlayLayer : public QWidget {
public:
    OverlayLayer(CanvasBox* canvas, OverlayTools* tools) : QWidget(canvas), FTools(tools) {
        setObjectName(QStringLiteral("OverlayLayer"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(canvas->rect());
        // The layer is not in a layout, so it watches the canvas for resizes to keep covering it.
        // The filter returns false, leaving the event to the canvas as well.
        canvas->installEventFilter(this);
        show();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && watched == parentWidget()) setGeometry(parentWidget()->rect());
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        auto* canvas = static_cast<CanvasBox*>(parentWidget());
        if (!canvas->ResultPicture() || canvas->RightPreview()) return;
        QPainter p(this);
        // Paint works in the same coordinates as the pointer handlers, which include the scroll
        // position; this shift brings them to the layer's own corner.
        p.translate(-canvas->View().ViewportPos());
        FTools->Paint(p);
    }

private:
    OverlayTools* FTools;
};

const QColor kTextBoxFill = QColor::fromRgba(0x40FFFFFF);

} // namespace

OverlayTools::OverlayTools(CanvasBox* canvas) : QObject(canvas), FCanvas(canvas) {
    setObjectName(QStringLiteral("OverlayTools"));
    FLayer = new OverlayLayer(canvas, this);
    FTextPointer = std::make_unique<TextPointer>(*this, false);
    FWmPointer = std::make_unique<TextPointer>(*this, true);
    // The canvas gets bare pointers while this object keeps ownership, so the slots have to be
    // emptied before the pointer tools are destroyed. DetachFromCanvas does that.
    canvas->SetPointerTool(CanvasToolSlot::TextOverlay, FTextPointer.get());
    canvas->SetPointerTool(CanvasToolSlot::Watermark, FWmPointer.get());
    // Asks for the keyboard's present state, so Shift counts even when pressed or let go in the
    // middle of a turn.
    ShiftHeld = [] { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier); };
}

OverlayTools::~OverlayTools() { DetachFromCanvas(); }

// Empties the canvas slots, then deletes the layer, which holds a plain pointer back to this
// object. With FCanvas null, Zoom falls back to 1 and ViewRect to an empty rectangle, so later
// calls still have values to work with.
void OverlayTools::DetachFromCanvas() {
    if (FCanvas) {
        FCanvas->SetPointerTool(CanvasToolSlot::TextOverlay, nullptr);
        FCanvas->SetPointerTool(CanvasToolSlot::Watermark, nullptr);
        FCanvas = nullptr;
    }
    delete FLayer.data();
}

double OverlayTools::Zoom() const { return FCanvas ? FCanvas->View().FZoomFactor : 1.0; }
QRectF OverlayTools::ViewRect() const { return FCanvas ? FCanvas->View().ViewportRect() : QRectF(); }

// Inverse of the mapping in the screen rectangles: with the origin at (100, 50) and zoom 2, the
// point (300, 250) becomes picture pixel (100, 100).
QPointF OverlayTools::ToPicture(QPointF c) const {
    const QPointF o = FCanvas ? FCanvas->View().ImageOrigin() : QPointF();
    return (c - o) / Zoom();
}

void OverlayTools::Redraw() {
    if (FLayer) FLayer->update();
}

TextOverlay OverlayTools::CurrentTextOverlay() const {
    TextOverlay t;
    t.text = FTextString;
    t.family = FTextFontName;
    t.bold = FTextBold;
    t.italic = FTextItalic;
    t.size = FTextFontSize;
    t.pos = FTextPos;
    t.color = FTextColor;
    t.angle = FTextAngle;
    t.alpha = FTextAlpha;
    t.shadow = FShadowChecked;
    return t;
}

WatermarkOverlay OverlayTools::CurrentWatermarkOverlay() const {
    WatermarkOverlay w;
    if (!WatermarkLive()) return w;
    w.picture = FWmImage;
    w.pos = FWmPos;
    w.scale = FWmScale;
    w.alpha = FWmAlpha;
    w.angle = FWmAngle;
    return w;
}

QRectF OverlayTools::TextImageRect() const { return tq::TextImageRect(CurrentTextOverlay()); }

// The 5 units of padding are screen units and do not grow with the zoom. Being equal on opposite
// sides, they leave the centre where the unpadded box has it, so the preview turns about the same
// point as the burnt-in text.
QRectF OverlayTools::TextScreenRect() const {
    const double z = Zoom();
    const QPointF o = FCanvas ? FCanvas->View().ImageOrigin() : QPointF();
    const double sx = FTextPos.x() * z + o.x(), sy = FTextPos.y() * z + o.y();
    const TextMetrics m =
        MeasureOverlayText(MakeOverlayFont(FTextFontName, FTextBold, FTextItalic), FTextString, FTextFontSize * z);
    return QRectF(QPointF(sx - 5, sy + m.a - 5), QPointF(sx + m.w + 5, sy + m.d + 5));
}

QRectF OverlayTools::WatermarkScreenRect() const {
    const double z = Zoom();
    const QPointF o = FCanvas ? FCanvas->View().ImageOrigin() : QPointF();
    const double W = FWmImage.width(), H = FWmImage.height();
    // With origin x 10, zoom 2, position 30, width 100 and scale 0.5, the box runs from 10 + 60 =
    // 70 to 10 + 2 * (30 + 50) = 170.
    return QRectF(QPointF(o.x() + z * FWmPos.x(), o.y() + z * FWmPos.y()),
                  QPointF(o.x() + z * (FWmPos.x() + W * FWmScale), o.y() + z * (FWmPos.y() + H * FWmScale)));
}

// Keeps the last reduced copy, since Paint asks for one on each repaint. The cache key changes
// when another picture is set, the width when the zoom or scale changes; either one forces a new
// copy.
QImage OverlayTools::WatermarkForWidth(int width) {
    if (FWmScaledSrc == FWmImage.cacheKey() && FWmScaledW == width && !FWmScaled.isNull()) return FWmScaled;
    FWmScaled = ProgressiveDownscale(FWmImage, width);
    FWmScaledSrc = FWmImage.cacheKey();
    FWmScaledW = width;
    return FWmScaled;
}

// Leaves `centre` untouched when it returns false; PlaceWatermark relies on this to keep the
// middle of the result as its fallback.
bool OverlayTools::ViewCentre(QPointF& centre) const {
    if (!FCanvas || Zoom() <= 0) return false;
    centre = ToPicture(ViewRect().center());
    return true;
}

// ---- Watermark ----------------------------------------------------------------------

void OverlayTools::PlaceWatermark(const QImage& picture, QSize result) {
    // Trimming comes first, so the placement, frame and handles follow the visible part of the
    // picture and not its transparent margins.
    FWmImage = TrimTransparentMargins(picture);
    QPointF c(result.width() / 2.0, result.height() / 2.0);
    ViewCentre(c);
    const WmPlacement p = InitialWatermarkPlacement(FWmImage.size(), result.width(), c);
    FWmPos = p.pos;
    FWmScale = p.scale;
    FWmAlpha = 1;
    FWmAngle = 0;
    FWmActive = true;
    FKeyMoveWm = true;
    Redraw();
}

void OverlayTools::RememberWatermark(QSize result) {
    if (!WatermarkLive() || result.isEmpty()) return;
    FWmLastImage = FWmImage;
    WmPlacement p{FWmPos, FWmScale, FWmAlpha, FWmAngle};
    // The result's size goes in with the placement, and RestoreWatermark passes the size of its
    // own result, which may be a different one.
    FWmLast = RememberWatermarkPlacement(p, FWmImage.size(), result);
}

bool OverlayTools::RestoreWatermark(QSize result) {
    if (FWmLastImage.isNull() || result.isEmpty()) return false;
    FWmImage = FWmLastImage;
    const WmPlacement p = RestoreWatermarkPlacement(FWmLast, FWmImage.size(), result);
    FWmPos = p.pos;
    FWmScale = p.scale;
    FWmAlpha = p.alpha;
    FWmAngle = p.angle;
    FWmActive = true;
    FKeyMoveWm = true;
    Redraw();
    return true;
}

void OverlayTools::DropWatermark() {
    // Also ends a drag in progress. The remembered picture stays, so RestoreWatermark can still
    // bring the watermark back; DeleteWatermark clears that too.
    FWmActive = false;
    FWmImage = QImage();
    FWmScaled = QImage();
    FWm = OverlayDrag();
    Redraw();
}

void OverlayTools::DeleteWatermark() {
    DropWatermark();
    FWmLastImage = QImage();
}

// ---- Keys ---------------------------------------------------------------------------

void OverlayTools::OverlayPicked(bool isWatermark) {
    FKeyMoveWm = isWatermark;
    FOverlayKeys = true;
    // The focus at the moment of picking is noted, so NudgeOverlay can tell whether the user has
    // since moved to another control.
    FOverlayKeysFocus = QApplication::focusWidget();
}

bool OverlayTools::NudgeOverlay(int qtKey, bool shift, QWidget* focused) {
    if (!(TextLive() || WatermarkLive()) || Zoom() <= 0) return false;
    // Right after a pick the arrow keys belong to the overlay, even with the focus in an edit
    // field. Once the focus differs the pick expires for good, and the focused widget and its
    // parents decide whether the keys are theirs.
    if (!(FOverlayKeys && focused == FOverlayKeysFocus.data())) {
        FOverlayKeys = false;
        for (QWidget* w = focused; w; w = w->parentWidget()) {
            if (TextEdit && w == TextEdit.data()) {
                // The overlay's own text field keeps the arrows only while it has text to move
                // through. When it is empty, `continue` skips the type test below, which could
                // otherwise claim the keys.
                if (!TextEdit->text().isEmpty()) return false;
                continue;
            }
            if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w) ||
                qobject_cast<QListWidget*>(w))
                return false;
        }
    }
    const int step = OverlayNudgeStep(Zoom(), shift);
    QPointF d;
    switch (qtKey) {
        case Qt::Key_Left: d = QPointF(-step, 0); break;
        case Qt::Key_Up: d = QPointF(0, -step); break;
        case Qt::Key_Right: d = QPointF(step, 0); break;
        case Qt::Key_Down: d = QPointF(0, step); break;
        default: return false;
    }
    // With both overlays live, the one last picked or placed moves; with one live, that one moves
    // whatever the flag says.
    if (WatermarkLive() && (FKeyMoveWm || !TextLive())) FWmPos += d;
    else FTextPos += d;
    Redraw();
    return true;
}

// ---- Pointer ------------------------------------------------------------------------

bool OverlayTools::Press(bool watermark, QPointF p) {
    if (watermark ? !WatermarkLive() : !TextLive()) return false;
    OverlayDrag& d = watermark ? FWm : FText;
    const QRectF r = watermark ? WatermarkScreenRect() : TextScreenRect();
    const double angle = watermark ? FWmAngle : FTextAngle;
    // Turns the pointer back by the overlay's angle, so it can be tested against the unturned box
    // and bar. The order of tests matters: corners lie on the box's edge and must be tried before
    // the body, or a resize would start as a move.
    const QPointF q = RotatePointAround(p, r.center(), -angle);
    const QRectF bar = OverlayAlphaBarRect(r, angle, ViewRect());
    if (bar.contains(q)) {
        (watermark ? FWmAlpha : FTextAlpha) = OverlayAlphaAt(bar, q.x());
        d.alphaDragging = true;
        Redraw();
        return true;
    }
    if (OverlayHandleHit(r, OverlayCloseHandle(r), p, angle)) {
        if (watermark) DeleteWatermark();
        else if (DeleteTextRequested) DeleteTextRequested();
        return true;
    }
    if (OverlayHandleHit(r, OverlayApplyHandle(r), p, angle)) {
        if (ApplyRequested) ApplyRequested();
        return true;
    }
    if (OverlayHandleHit(r, OverlayRotHandle(r), p, angle)) {
        d.rotating = true;
        // Starting angle and direction are both kept so that Drag can turn by the difference;
        // grabbing the handle off its centre then causes no jump.
        d.rotStartAngle = angle;
        d.rotStartPtr = PointerDirection(r.center(), p);
        Redraw();
        return true;
    }
    if (const int corner = OverlayCornerAt(r, p, angle)) {
        d.resizing = true;
        d.resizeHandle = corner;
        d.startMousePos = p;
        d.startSize = watermark ? FWmScale : FTextFontSize;
        // The opposite corner of the box in picture pixels, where the turn puts it.
        const QRectF box = watermark ? QRectF(FWmPos, QSizeF(FWmImage.size()) * FWmScale) : TextImageRect();
        d.anchorTurned = RotatePointAround(OverlayCorner(box, OppositeCorner(corner)), box.center(), angle);
        return true;
    }
    if (r.contains(q)) {
        OverlayPicked(watermark);
        d.dragging = true;
        // The grip is stored in picture pixels. With the overlay at (10, 10) and the pointer on
        // (15, 18) the offset is (5, 8), so moving the pointer to (25, 28) puts the overlay at
        // (20, 20).
        d.dragOffset = ToPicture(p) - (watermark ? FWmPos : FTextPos);
        return true;
    }
    return false;
}

bool OverlayTools::Drag(bool watermark, QPointF p, Qt::MouseButtons held) {
    OverlayDrag& d = watermark ? FWm : FText;
    if (!d.Any()) return false;
    // A move with no button down means the release never arrived here; the drag ends instead of
    // following a free pointer.
    if (held == Qt::NoButton) {
        EndDrags(watermark);
        return false;
    }
    const QRectF r = watermark ? WatermarkScreenRect() : TextScreenRect();
    double& angle = watermark ? FWmAngle : FTextAngle;
    const double z = Zoom();
    if (d.alphaDragging) {
        const QRectF bar = OverlayAlphaBarRect(r, angle, ViewRect());
        (watermark ? FWmAlpha : FTextAlpha) = OverlayAlphaAt(bar, RotatePointAround(p, r.center(), -angle).x());
    } else if (d.rotating) {
        angle = TurnedAngle(d.rotStartAngle, d.rotStartPtr, PointerDirection(r.center(), p), ShiftHeld && ShiftHeld());
    } else if (d.resizing) {
        // Growth is measured from the press, not the previous move, so rounding and limits do not
        // add up over a long drag.
        const double g = CornerGrowth(d.resizeHandle, p - d.startMousePos, angle);
        const int opposite = OppositeCorner(d.resizeHandle);
        if (watermark) {
            const QSize result = FCanvas && FCanvas->ResultPicture() ? FCanvas->ResultPicture()->size() : QSize();
            FWmScale = ResizedWatermarkScale(d.startSize, g, z, FWmImage.width(), result.width());
            const QRectF box(QPointF(0, 0), QSizeF(FWmImage.size()) * FWmScale);
            // The turn is about the box's centre, which shifts as the box grows, so the position
            // is worked out anew to hold the opposite corner. Unturned, a 100 by 50 box at (0, 0)
            // held at (100, 50) and doubled in size moves to (-100, -50).
            FWmPos = PositionKeepingCorner(box, opposite, d.anchorTurned, angle);
        } else {
            FTextFontSize = ResizedTextSize(d.startSize, g, z);
            const TextMetrics m = MeasureOverlayText(MakeOverlayFont(FTextFontName, FTextBold, FTextItalic),
                                                      FTextString, FTextFontSize);
            // The box is laid out with the baseline's left end at the origin, so the position that
            // comes back is a baseline position, as FTextPos requires.
            const QRectF box(QPointF(0, m.a), QPointF(m.w, m.d));
            FTextPos = PositionKeepingCorner(box, opposite, d.anchorTurned, angle);
            if (TextSizeDragged) TextSizeDragged(FTextFontSize);
        }
    } else if (d.dragging) {
        (watermark ? FWmPos : FTextPos) = ToPicture(p) - d.dragOffset;
    }
    Redraw();
    return true;
}

// Repeats the hit tests of Press, with corners before the body, so the cursor announces what a
// press would do. The two must be changed together.
std::optional<Qt::CursorShape> OverlayTools::Hover(bool watermark, QPointF p) const {
    if (watermark ? !WatermarkLive() : !TextLive()) return std::nullopt;
    const QRectF r = watermark ? WatermarkScreenRect() : TextScreenRect();
    const double angle = watermark ? FWmAngle : FTextAngle;
    const QPointF q = RotatePointAround(p, r.center(), -angle);
    if (OverlayHandleHit(r, OverlayCloseHandle(r), p, angle) || OverlayHandleHit(r, OverlayApplyHandle(r), p, angle) ||
        OverlayHandleHit(r, OverlayRotHandle(r), p, angle) || OverlayAlphaBarRect(r, angle, ViewRect()).contains(q))
        return Qt::PointingHandCursor;
    if (const int corner = OverlayCornerAt(r, p, angle)) return OverlayCornerCursor(OverlayCornerBase(corner), angle);
    if (r.contains(q)) return Qt::PointingHandCursor;
    return std::nullopt;
}

void OverlayTools::EndDrags(bool watermark) {
    const bool wasRotating = (watermark ? FWm : FText).rotating;
    (watermark ? FWm : FText) = OverlayDrag();
    if (wasRotating) Redraw();  // the angle label goes
}

bool OverlayTools::DoubleClick(bool watermark, QPointF p) {
    if (watermark ? WatermarkLive() : TextLive()) {
        const QRectF r = watermark ? WatermarkScreenRect() : TextScreenRect();
        double& angle = watermark ? FWmAngle : FTextAngle;
        if (OverlayHandleHit(r, OverlayRotHandle(r), p, angle)) {
            angle = 0;
            // The first press of the double click may have begun a turn; without this, the next
            // move would turn the overlay away from 0 again.
            EndDrags(watermark);
            Redraw();
            return true;
        }
    }
    return WindowOpen && WindowOpen();
}

// ---- Drawing ------------------------------------------------------------------------

void OverlayTools::Paint(QPainter& p) {
    const double z = Zoom();
    const QRectF view = ViewRect();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The watermark is painted before the text, the same stacking as in BurnOverlays. Each is
    // drawn unturned in a rotated painter, together with its frame, handles and bar.
    if (WatermarkLive()) {
        const QRectF r = WatermarkScreenRect();
        p.save();
        p.translate(r.center());
        p.rotate(FWmAngle);
        p.translate(-r.center());
        p.setOpacity(std::clamp(FWmAlpha, 0.0, 1.0));
        p.drawImage(r, WatermarkForWidth(int(std::lround(r.width()))));
        // Only the picture is faded; the frame and handles have to stay visible at opacity 0.
        p.setOpacity(1);
        DrawOverlayFrame(p, r, Qt::transparent);
        DrawOverlayHandles(p, r);
        DrawOverlayAlphaBar(p, OverlayAlphaBarRect(r, FWmAngle, view), FWmAlpha);
        p.restore();
        // Drawn after restore because the label turns its own position and its text must stay
        // level.
        if (FWm.rotating) DrawOverlayAngle(p, r, FWmAngle);
    }
    if (TextLive()) {
        const double s = FTextFontSize > 0 ? FTextFontSize : 24;
        const QRectF r = TextScreenRect();
        const QPointF o = FCanvas ? FCanvas->View().ImageOrigin() : QPointF();
        const QPointF baseline(FTextPos.x() * z + o.x(), FTextPos.y() * z + o.y());
        p.save();
        p.translate(r.center());
        p.rotate(FTextAngle);
        p.translate(-r.center());
        DrawOverlayFrame(p, r, kTextBoxFill);
        QColor fill = QColor::fromRgba(FTextColor);
        fill.setAlphaF(float(fill.alphaF() * std::clamp(FTextAlpha, 0.0, 1.0)));
        const QFont font = MakeOverlayFont(FTextFontName, FTextBold, FTextItalic);
        // The zoom is the shadow's scale: its offset of 5 picture pixels is 10 on screen at zoom
        // 2, matching the burnt-in shadow drawn at scale 1.
        DrawTextPath(p, OverlayTextPath(font, FTextString, baseline, s * z), fill, FShadowChecked, z);
        DrawOverlayHandles(p, r);
        DrawOverlayAlphaBar(p, OverlayAlphaBarRect(r, FTextAngle, view), FTextAlpha);
        p.restore();
        if (FText.rotating) DrawOverlayAngle(p, r, FTextAngle);
    }
}

} // namespace tq
