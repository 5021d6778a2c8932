#pragma once
// The canvas's vector view: while the result picture owning the pending vector result
// is shown above 100 %, at rest and with no background work running, the canvas draws
// the result from its vectors at the screen's pixel density (a cached view of the
// visible part, built on a pool thread) instead of the enlarged raster. A paint that
// finds no view draws the raster and arms the view timer; its tick starts the build.
#include "gfx/image.h"
#include "workspace/vector_view_cache.h"

#include <QElapsedTimer>
#include <QObject>

#include <functional>

class QPainter;
class QRectF;
class QTimer;

namespace tq {

class CanvasBox;
class PendingVectorResult;

class CanvasVectorView : public QObject {
    Q_OBJECT
public:
    CanvasVectorView(CanvasBox& canvas, PendingVectorResult& result);

    // ----- Hooks of the window -----
    std::function<bool()> BackgroundWorkRunning;
    std::function<bool()> CloseRequested;

    // The canvas's result layer: true when the vector view drew the result.
    bool Draw(QPainter& p, const QRectF& target, const SharedPicture& result);

    VectorViewCache& Cache() { return cache_; }
    // 150 ms after a paint that asked for a view, the build starts: the timer's tick.
    QTimer* FVectViewTimer = nullptr;
    void VectViewTimerTimer();

private:
    CanvasBox& canvas_;
    PendingVectorResult& result_;
    VectorViewCache cache_;
    QElapsedTimer t0_;
};

} // namespace tq
