// The fine-rotation tool on the canvas: the live preview (the display proxies turned),
// the alignment grid and the rotation dial, whose handle the pointer drags around the
// picture's centre.
#include "app/canvas/fine_rotation_dial.h"

#include "app/canvas/canvas_box.h"
#include "app/canvas/canvas_pointer_tool.h"
#include "app/canvas/fine_rotate_window.h"
#include "app/canvas/fine_rotation_tool.h"
#include "workspace/work_pictures.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tq {

namespace {

// The dial in the canvas's first tool slot. It lives as long as the canvas.
class DialPointerTool final : public QObject, public ICanvasPointerTool {
public:
    DialPointerTool(FineRotationTool& tool, FineRotationDial& dial, QObject* parent)
        : QObject(parent), tool_(tool), dial_(dial) {}

    // Returning true claims the press for the dial. A press with another button, with the window
    // hidden or beside the handle returns false and leaves the state untouched.
    bool Press(Qt::MouseButton button, QPointF p) override {
        if (button != Qt::LeftButton || !tool_.rotateWindow->isVisible() || !dial_.Hit(p)) return false;
        tool_.state->FFineRotCanvasDragging = true;
        // The dial and the window's track both set the same track value, so a track drag still
        // marked as running ends before the dial takes over.
        tool_.rotateWindow->EndTrackDrag();
        return true;
    }
    // A move without the left button means the release did not arrive here, so the drag ends
    // instead of following a free pointer.
    bool Drag(QPointF p, Qt::MouseButtons held) override {
        if (!tool_.state->FFineRotCanvasDragging) return false;
        if (held.testFlag(Qt::LeftButton))
            dial_.DragTo(p);
        else
            dial_.DragEnd();
        return true;
    }
    // The hand shows under the same conditions in which a left press would grab the handle, and
    // not while a drag is on.
    std::optional<Qt::CursorShape> HoverCursor(QPointF p, Qt::MouseButtons held) override {
        if (!tool_.rotateWindow->isVisible() || tool_.state->FFineRotCanvasDragging ||
            held.testFlag(Qt::LeftButton) || !dial_.Hit(p))
            return std::nullopt;
        return Qt::PointingHandCursor;
    }
    // The button is not looked at: during a dial drag, the release of either button ends it.
    bool Release(Qt::MouseButton, QPointF) override {
        if (!tool_.state->FFineRotCanvasDragging) return false;
        dial_.DragEnd();
        return true;
    }

private:
    FineRotationTool& tool_;
    FineRotationDial& dial_;
};

// Draws `proxy` turned by `angle` degrees about `centre` into the rectangle of
// `size` centred there, with nearest-neighbour sampling.
void DrawTurned(QPainter& p, const SharedPicture& proxy, QPointF centre, QSizeF size, double angle) {
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Moving the origin to the centre before rotating makes the picture turn about its own middle;
    // the rectangle below is therefore laid out around (0, 0).
    p.translate(centre);
    p.rotate(angle);
    p.drawImage(QRectF(QPointF(-size.width() / 2, -size.height() / 2), size), *proxy, QRectF(proxy->rect()));
    p.restore();
}

} // namespace

FineRotationDial::FineRotationDial(FineRotationTool& tool) : QObject(&tool), tool_(tool) {
    CanvasBox& canvas = tool.Canvas();
    // The pointer tool is parented to the canvas, which deletes it, while it keeps plain
    // references to this dial and the tool.
    canvas.SetPointerTool(CanvasToolSlot::FineRotationDial, new DialPointerTool(tool, *this, &canvas));
    canvas.LiveLayer = [this](QPainter& p) { return DrawLive(p); };
    canvas.GuideLayer = [this](QPainter& p, const QRectF& dest) {
        if (!tool_.IsOpen()) return;
        DrawGrid(p, dest);
        DrawDial(p);
    };
}

double FineRotationDial::SceneScale() const {
    const double s = tool_.Canvas().devicePixelRatioF();
    return s > 0 ? s : 1.0;
}

// Draws from the base proxies at the live angle, so a change of angle costs one turned draw and no
// new picture. Auto-crop has no effect here; it shows once the full-quality preview lands.
bool FineRotationDial::DrawLive(QPainter& p) {
    const FineRotState& s = *tool_.state;
    if (!s.FFineRotLive || !tool_.rotateWindow->isVisible() || !s.FFineRotBaseProxy || !s.FFineRotBaseImage)
        return false;
    const CanvasView& view = tool_.Canvas().View();
    const double z = view.FZoomFactor;
    const QRectF r = view.ImageScreenRect();
    const QRectF paintBox = QRectF(QPointF(0, 0), view.PaintBoxSize()).united(view.ViewportRect());
    const bool split = view.SplitView();
    const double dividerX = view.FDividerX;
    // In split view the source is drawn left of the divider and the result right of it, each
    // clipped so that its turned corners cannot spill over to the other side.
    if (split && s.FFineRotSourceProxy && s.FFineRotBaseSource) {
        p.save();
        p.setClipRect(QRectF(QPointF(paintBox.left(), paintBox.top()), QPointF(dividerX, paintBox.bottom())),
                      Qt::IntersectClip);
        DrawTurned(p, s.FFineRotSourceProxy, view.SourceScreenRect().center(), QSizeF(s.FFineRotBaseSource->size()) * z,
                   s.FFineRotLiveAngle);
        p.restore();
    }
    p.save();
    if (split)
        p.setClipRect(QRectF(QPointF(dividerX, paintBox.top()), QPointF(paintBox.right(), paintBox.bottom())),
                      Qt::IntersectClip);
    // The size comes from the base picture and not from the proxy, so the proxy's resolution does
    // not change the size on screen: a 4000 x 3000 base at zoom 0.25 fills 1000 x 750 units.
    DrawTurned(p, s.FFineRotBaseProxy, r.center(), QSizeF(s.FFineRotBaseImage->size()) * z, s.FFineRotLiveAngle);
    p.restore();
    return true;
}

// The grid is anchored to the picture's centre and stays upright while the picture turns beneath
// it, which gives the eye something to align to.
void FineRotationDial::DrawGrid(QPainter& p, const QRectF& rect) {
    const QPointF centre = tool_.Canvas().View().ImageScreenRect().center();
    const double s = SceneScale();
    p.save();
    p.setClipRect(rect, Qt::IntersectClip);
    p.setRenderHint(QPainter::Antialiasing, false);
    // In backing pixels, so that the one-pixel lines fall on pixels.
    p.scale(1 / s, 1 / s);
    const QRectF px(rect.topLeft() * s, rect.size() * s);
    // Rounding down to a whole backing pixel here, together with the 0.5 added to each line, puts
    // the lines on pixel centres.
    const double cx = std::floor(centre.x() * s), cy = std::floor(centre.y() * s);
    const auto pen = [](uint32_t argb) {
        QPen pen(QColor::fromRgba(argb));
        pen.setWidthF(1);
        pen.setCosmetic(true);
        return pen;
    };
    const QPen centreDark = pen(0x59000000), centreLight = pen(0x8CFFFFFF);
    const QPen dark = pen(0x2E000000), light = pen(0x4DFFFFFF);
    // The spacing is in backing pixels, so at a scale of 2 the lines are 22 canvas units apart.
    constexpr double kStep = 44;
    const auto lines = [&](double from, double lo, double hi, auto draw) {
        // Finds the first and last k whose line lies between lo and hi. With from = 100, lo = 0
        // and hi = 200, k runs from -2 to 2 and the lines are at 12.5, 56.5, 100.5, 144.5 and
        // 188.5.
        const int kMin = int(std::ceil((lo - 0.5 - from) / kStep)), kMax = int(std::floor((hi - 0.5 - from) / kStep));
        for (int k = kMin; k <= kMax; ++k) {
            const double at = from + kStep * k + 0.5;
            draw(at, k == 0 ? centreDark : dark, k == 0 ? centreLight : light);
        }
    };
    // Each dark line has a light one a pixel further on, so the grid shows on bright and dark
    // pictures alike; k = 0, through the centre, gets the stronger pair.
    lines(cx, px.left(), px.right(), [&](double x, const QPen& d, const QPen& l) {
        p.setPen(d);
        p.drawLine(QPointF(x, px.top()), QPointF(x, px.bottom()));
        p.setPen(l);
        p.drawLine(QPointF(x + 1, px.top()), QPointF(x + 1, px.bottom()));
    });
    lines(cy, px.top(), px.bottom(), [&](double y, const QPen& d, const QPen& l) {
        p.setPen(d);
        p.drawLine(QPointF(px.left(), y), QPointF(px.right(), y));
        p.setPen(l);
        p.drawLine(QPointF(px.left(), y + 1), QPointF(px.right(), y + 1));
    });
    p.restore();
}

void FineRotationDial::DrawDial(QPainter& p) {
    const auto dial = Geometry();
    if (!dial) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(Qt::NoBrush);
    // The wide dark ring is drawn first and the narrower light one over it, which leaves a dark
    // rim on both sides.
    for (const auto& [width, argb] : {std::pair{3.0, 0xA0000000u}, std::pair{1.5, 0xFF9FD3FFu}}) {
        QPen pen(QColor::fromRgba(argb));
        pen.setWidthF(width);
        p.setPen(pen);
        p.drawEllipse(dial->centre, dial->radius, dial->radius);
    }
    QPen outline(QColor::fromRgba(0xFF000000));
    outline.setWidthF(2);
    p.setPen(outline);
    p.setBrush(QColor::fromRgba(0xFF7EC8FF));
    p.drawEllipse(Handle(), 9, 9);
    p.restore();
}

// Computed afresh from the current view on each call, so drawing, hit test and drag follow zoom
// and pan without a cached position to update.
std::optional<FineRotDial> FineRotationDial::Geometry() const {
    if (!tool_.Pictures().result || !tool_.rotateWindow->isVisible()) return std::nullopt;
    const CanvasView& view = tool_.Canvas().View();
    return tq::FineRotDialGeometry(view.ImageScreenRect(), view.PaintBoxSize(), SceneScale());
}

QPointF FineRotationDial::Handle() const {
    const auto dial = Geometry();
    // The handle is placed by the track value, the same value that Hit tests against, so the drawn
    // and the grabbable spot agree.
    return dial ? tq::FineRotDialHandle(*dial, tool_.rotateWindow->TrackValue()) : QPointF(-1000, -1000);
}

bool FineRotationDial::Hit(QPointF p) const {
    const auto dial = Geometry();
    return dial && tq::FineRotDialHit(*dial, tool_.rotateWindow->TrackValue(), p);
}

void FineRotationDial::DragTo(QPointF p) {
    const auto dial = Geometry();
    if (!dial) return;
    const int value = FineRotDialValueAt(*dial, p);
    // Moves that stay within the same tenth of a degree end here and do not restart the refine
    // timer.
    if (value == tool_.rotateWindow->TrackValue()) return;
    // SetTrackValue reports no change, so the preview has to be started by hand below.
    tool_.rotateWindow->SetTrackValue(value);
    tool_.StopTimers();
    tool_.Preview(true);
}

void FineRotationDial::DragEnd() {
    tool_.state->FFineRotCanvasDragging = false;
    // Replaces the longer wait set by the last live preview of the drag, so the full-quality
    // picture follows sooner after the release.
    tool_.ScheduleRefine(200);
}

} // namespace tq
