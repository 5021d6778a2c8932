// The fine-rotation tool on the canvas: the live preview (the display proxies turned),
// the alignment grid and the rotation dial, whose handle the pointer drags around
// the picture's centre.
#include "app/main_window.h"

#include "app/canvas/canvas_box.h"
#include "app/canvas/canvas_pointer_tool.h"
#include "app/canvas/fine_rotate_window.h"

#include <QObject>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>

namespace tq {

namespace {

// The dial in the canvas's first tool slot. It lives as long as the canvas.
class FineRotDialTool final : public QObject, public ICanvasPointerTool {
public:
    FineRotDialTool(MainWindow& form, QObject* parent) : QObject(parent), FForm(form) {}

    bool Press(Qt::MouseButton button, QPointF p) override {
        // The press is taken only with the left button, on the dial, while the tool is open.
        // Ending a track drag below leaves a single pointer drag in charge of the angle.
        if (button != Qt::LeftButton || !FForm.fineRotateWindow->isVisible() || !FForm.FineRotDialHit(p)) return false;
        FForm.FFineRot->FFineRotCanvasDragging = true;
        FForm.fineRotateWindow->EndTrackDrag();
        return true;
    }
    bool Drag(QPointF p, Qt::MouseButtons held) override {
        if (!FForm.FFineRot->FFineRotCanvasDragging) return false;
        // A move without the left button means that the release did not reach this tool, so the
        // drag ends here instead of following a loose pointer.
        if (held.testFlag(Qt::LeftButton))
            FForm.FineRotDialDragTo(p);
        else
            FForm.FineRotDialDragEnd();
        return true;
    }
    std::optional<Qt::CursorShape> HoverCursor(QPointF p, Qt::MouseButtons held) override {
        if (!FForm.fineRotateWindow->isVisible() || FForm.FFineRot->FFineRotCanvasDragging ||
            held.testFlag(Qt::LeftButton) || !FForm.FineRotDialHit(p))
            return std::nullopt;
        return Qt::PointingHandCursor;
    }
    bool Release(Qt::MouseButton, QPointF) override {
        // Any button's release ends a running dial drag; with no drag the release is declined.
        if (!FForm.FFineRot->FFineRotCanvasDragging) return false;
        FForm.FineRotDialDragEnd();
        return true;
    }

private:
    MainWindow& FForm;
};

// Draws `proxy` turned by `angle` degrees about `centre` into the rectangle of
// `size` centred there, with nearest-neighbour sampling.
void DrawTurned(QPainter& p, const SharedPicture& proxy, QPointF centre, QSizeF size, double angle) {
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Painter transforms act on the shape in reverse order: the rectangle around the origin is
    // turned first and then moved to `centre`. Swapping the two calls would swing the picture
    // around the canvas origin.
    p.translate(centre);
    p.rotate(angle);
    // The whole proxy is stretched to `size`, so its own resolution affects sharpness but not the
    // size on screen.
    p.drawImage(QRectF(QPointF(-size.width() / 2, -size.height() / 2), size), *proxy, QRectF(proxy->rect()));
    p.restore();
}

} // namespace

void MainWindow::WireFineRotationCanvas() {
    SkPaintBox1->SetPointerTool(CanvasToolSlot::FineRotationDial, new FineRotDialTool(*this, SkPaintBox1));
    // The layer's return value tells whether the turned proxies were drawn; it is false while no
    // live preview is on.
    SkPaintBox1->LiveLayer = [this](QPainter& p) { return DrawFineRotLive(p); };
    SkPaintBox1->GuideLayer = [this](QPainter& p, const QRectF& dest) {
        if (!fineRotateWindow->isVisible()) return;
        DrawFineRotGrid(p, dest);
        DrawFineRotDial(p);
    };
}

double MainWindow::CanvasSceneScale() const {
    const double s = SkPaintBox1 ? SkPaintBox1->devicePixelRatioF() : 1.0;
    // Falls back to 1 so that callers can divide by the scale, as DrawFineRotGrid does.
    return s > 0 ? s : 1.0;
}

// Draws the stage between a change of the angle and the landing of the full-quality render. The
// proxies are turned whole, so the effect of auto-crop is not seen until that render is shown.
bool MainWindow::DrawFineRotLive(QPainter& p) {
    const FineRotState& s = *FFineRot;
    if (!s.FFineRotLive || !fineRotateWindow->isVisible() || !s.FFineRotBaseProxy || !s.FFineRotBaseImage)
        return false;
    const CanvasView& view = SkPaintBox1->View();
    const double z = view.FZoomFactor;
    const QRectF r = view.ImageScreenRect();
    const QRectF paintBox = QRectF(QPointF(0, 0), view.PaintBoxSize()).united(view.ViewportRect());
    const bool split = view.SplitView();
    const double dividerX = view.FDividerX;
    if (split && s.FFineRotSourceProxy && s.FFineRotBaseSource) {
        p.save();
        // Clipped at the divider because a turned picture's corners reach past its upright
        // rectangle and would spill into the other half; the result is clipped to the right side
        // in the same way.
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
    // Only the centre is taken from the screen rectangle, as the picture on show may be a preview
    // of another size. The size comes from the base: 4000 pixels at zoom 0.25 are drawn 1000 wide,
    // whatever the proxy measures.
    DrawTurned(p, s.FFineRotBaseProxy, r.center(), QSizeF(s.FFineRotBaseImage->size()) * z, s.FFineRotLiveAngle);
    p.restore();
    return true;
}

void MainWindow::DrawFineRotGrid(QPainter& p, const QRectF& rect) {
    const QPointF centre = SkPaintBox1->View().ImageScreenRect().center();
    const double s = CanvasSceneScale();
    p.save();
    p.setClipRect(rect, Qt::IntersectClip);
    p.setRenderHint(QPainter::Antialiasing, false);
    // In backing pixels, so that the one-pixel lines fall on pixels.
    p.scale(1 / s, 1 / s);
    // The painter now works in backing pixels, so the rectangle is scaled up to match: at scale 2
    // a point at 100 becomes 200.
    const QRectF px(rect.topLeft() * s, rect.size() * s);
    const double cx = std::floor(centre.x() * s), cy = std::floor(centre.y() * s);
    const auto pen = [](uint32_t argb) {
        QPen pen(QColor::fromRgba(argb));
        pen.setWidthF(1);
        // A cosmetic pen ignores the painter's scale, so the line stays one pixel wide.
        pen.setCosmetic(true);
        return pen;
    };
    const QPen centreDark = pen(0x59000000), centreLight = pen(0x8CFFFFFF);
    const QPen dark = pen(0x2E000000), light = pen(0x4DFFFFFF);
    constexpr double kStep = 44;
    const auto lines = [&](double from, double lo, double hi, auto draw) {
        // Finds the first and last line that fall within lo and hi, counted from the centre line.
        // With from 100, lo 0 and hi 300, k runs from -2 to 4 and the lines lie at 12.5 to 276.5.
        // The added half puts each line on the middle of a pixel.
        const int kMin = int(std::ceil((lo - 0.5 - from) / kStep)), kMax = int(std::floor((hi - 0.5 - from) / kStep));
        for (int k = kMin; k <= kMax; ++k) {
            const double at = from + kStep * k + 0.5;
            draw(at, k == 0 ? centreDark : dark, k == 0 ? centreLight : light);
        }
    };
    lines(cx, px.left(), px.right(), [&](double x, const QPen& d, const QPen& l) {
        // Each line is a dark stroke with a light one a pixel beside it, so that it shows on
        // bright and on dark pictures.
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

void MainWindow::DrawFineRotDial(QPainter& p) {
    const auto dial = FineRotDialGeometry();
    if (!dial) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(Qt::NoBrush);
    // The wide dark ring goes first and the narrow light one on top, which leaves a dark rim on
    // both sides.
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
    p.drawEllipse(FineRotDialHandle(), 9, 9);
    p.restore();
}

// Drawing, hit test and dragging all take the dial from here, so the handle is grabbed where it is
// drawn. It is empty while the tool is closed or no result exists.
std::optional<FineRotDial> MainWindow::FineRotDialGeometry() const {
    if (!pictures_.result || !fineRotateWindow->isVisible()) return std::nullopt;
    const CanvasView& view = SkPaintBox1->View();
    // The tq:: prefix is needed because the member of the same name hides the free function.
    return tq::FineRotDialGeometry(view.ImageScreenRect(), view.PaintBoxSize(), CanvasSceneScale());
}

QPointF MainWindow::FineRotDialHandle() const {
    const auto dial = FineRotDialGeometry();
    // Without a dial the handle is placed far outside the canvas.
    return dial ? tq::FineRotDialHandle(*dial, fineRotateWindow->TrackValue()) : QPointF(-1000, -1000);
}

bool MainWindow::FineRotDialHit(QPointF p) const {
    const auto dial = FineRotDialGeometry();
    return dial && tq::FineRotDialHit(*dial, fineRotateWindow->TrackValue(), p);
}

void MainWindow::FineRotDialDragTo(QPointF p) {
    const auto dial = FineRotDialGeometry();
    if (!dial) return;
    const int value = FineRotDialValueAt(*dial, p);
    // Pointer moves too small to change the track value stop here; otherwise they would keep
    // restarting the refine timer.
    if (value == fineRotateWindow->TrackValue()) return;
    // Set before the preview, which reads its angle back from the window.
    fineRotateWindow->SetTrackValue(value);
    FineRotStopTimers();
    FineRotatePreview(true);
}

void MainWindow::FineRotDialDragEnd() {
    // Cleared first, so the tool stops claiming moves; the refine then replaces the longer wait
    // left by the last drag step.
    FFineRot->FFineRotCanvasDragging = false;
    ScheduleFineRotRefine(200);
}

} // namespace tq
