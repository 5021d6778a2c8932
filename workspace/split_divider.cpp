// The split-view divider: the source picture left of it, the result right of it. It
// stays at its fraction of the picture through zooming, moves with the picture when
// panning, and never leaves the visible part of the picture.
#include "workspace/canvas_view.h"

#include <algorithm>

namespace tq {

namespace {
constexpr double kSplitterWidth = 3.0;
}

QRectF CanvasView::DividerTrack() const {
    const QRectF r = ImageScreenRect();
    if (r.isEmpty()) return QRectF();
    const QRectF t = r.intersected(ViewportRect());
    if (t.width() > 0 && t.height() > 0) return t;
    return QRectF();
}

double CanvasView::CaptureDividerFrac() const {
    const QRectF r = ImageScreenRect();
    if (r.width() <= 0) return 0.5;
    return std::clamp((FDividerX - r.left()) / r.width(), 0.0, 1.0);
}

void CanvasView::RestoreDividerFrac(double fraction) {
    const QRectF r = ImageScreenRect();
    if (r.width() > 0) FDividerX = r.left() + fraction * r.width();
    UpdateDivider();
}

void CanvasView::UpdateDivider() {
    const QRectF t = DividerTrack();
    if (FResultSize && FSplitView && !t.isEmpty()) {
        FDividerX = std::clamp(FDividerX, t.left(), t.right());
        FSplitter.Visible = true;
        FSplitter.Bounds = QRectF(FDividerX - kSplitterWidth / 2.0, t.top(), kSplitterWidth, t.height());
    } else {
        FSplitter.Visible = false;
    }
}

void CanvasView::CenterDivider() {
    const QRectF r = ImageScreenRect();
    if (!r.isEmpty()) FDividerX = r.center().x();
    UpdateDivider();
}

void CanvasView::SetDividerX(double x) {
    FDividerX = x;
    UpdateDivider();
    if (Repaint) Repaint();
}

void CanvasView::SetSplitView(bool on) {
    FSplitView = on;
    FSplitter.Visible = on;
    if (on) UpdateDivider();
    if (Repaint) Repaint();
}

void CanvasView::ToggleSplitView() {
    if (!FResultSize) return;
    FSplitView = !FSplitView;
    if (!FSplitView) {
        FSplitter.Visible = false;
        if (Repaint) Repaint();
        return;
    }
    CenterDivider();
    if (Repaint) Repaint();
}

} // namespace tq
