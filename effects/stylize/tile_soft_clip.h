#pragma once
// An antialiased rectangular clip for QPainter, whose own clip is hard-edged on the
// raster engine: what is drawn goes into a small layer over the clip's bounds, the
// layer is faded by the clip's coverage of each pixel (a clip edge halfway across a
// pixel lets half of it through) and then laid over the canvas.
#include <QPainter>
#include <QRectF>

#include <functional>

namespace tq {

// Runs `draw` on a painter with the canvas's transform and render hints; its drawing
// reaches `canvas` only inside `clip` (in the canvas's current coordinates). Nothing
// is drawn when the clip misses the canvas's device. The canvas's own state is left
// as it was.
void DrawWithSoftClip(QPainter& canvas, const QRectF& clip, const std::function<void(QPainter&)>& draw);

} // namespace tq
