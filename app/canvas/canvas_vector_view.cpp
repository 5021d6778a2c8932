/*
 * Draws the canvas's result from a cached vector view when the picture is enlarged and at rest,
 * and has that view built when it is missing. Draw, run while painting, starts a timer if the
 * cache reports a pending view and returns false. The timer's tick starts the build, whose
 * completion repaints the canvas, so Draw runs again and can find the view.
 */
#include "app/canvas/canvas_vector_view.h"

#include "app/canvas/canvas_box.h"
#include "core/debug_log.h"
#include "vector/pending_vector_result.h"
#include "workspace/display_proxies.h"

#include <QPainter>
#include <QTimer>

#include <exception>

namespace tq {

CanvasVectorView::CanvasVectorView(CanvasBox& canvas, PendingVectorResult& result)
    : QObject(&canvas), canvas_(canvas), result_(result), cache_(result) {
    FVectViewTimer = new QTimer(this);
    FVectViewTimer->setObjectName(QStringLiteral("FVectViewTimer"));
    FVectViewTimer->setInterval(150);
    FVectViewTimer->setSingleShot(true);
    connect(FVectViewTimer, &QTimer::timeout, this, [this] { VectViewTimerTimer(); });
}

bool CanvasVectorView::Draw(QPainter& p, const QRectF& target, const SharedPicture& result) {
    const CanvasView& view = canvas_.View();
    const double z = view.FZoomFactor;
    const bool use = z > 1.0 && !view.FZooming && !(BackgroundWorkRunning && BackgroundWorkRunning()) &&
                     result_.VectorResultMatchesImage(result);
    if (!use) {
        // A zoom gesture or background work leaves the cached view in place for the paints that
        // follow; here it is dropped once the zoom is 100 % or less.
        if (z <= 1.0) cache_.ClearVectorView();
        return false;
    }
    const double density = canvas_.devicePixelRatioF() > 0 ? canvas_.devicePixelRatioF() : 1.0;
    if (cache_.DrawVectorView(p, target, density)) return true;
    if (cache_.VectorViewPending()) {
        if (!FVectViewTimer->isActive()) DebugLogFmt("VectorView: requested at zoom %.2f", z);
        // start() restarts a running timer, so repeated paints of this kind put the build off
        // until 150 ms pass without one.
        FVectViewTimer->start();
    }
    return false;
}

void CanvasVectorView::VectViewTimerTimer() {
    FVectViewTimer->stop();
    const bool closing = CloseRequested && CloseRequested();
    switch (VectViewTimerTick(closing, cache_.VectorViewPending(), canvas_.View().FZooming)) {
        case VectViewTick::Stop: return;
        case VectViewTick::TryAgainLater: FVectViewTimer->start(); return;
        case VectViewTick::StartBuild: break;
    }
    // Qt does not support exceptions that pass through its event loop, so a failed build is logged
    // here.
    try {
        t0_.start();
        const bool started = cache_.BuildPendingVectorizeViewAsync(this, [this] {
            DebugLogFmt("VectorView: raster built in %d ms", static_cast<int>(t0_.elapsed()));
            if (!(CloseRequested && CloseRequested())) canvas_.update();
        });
        if (!started) DebugLog(QStringLiteral("VectorView: build not started (none pending, one running, or over budget)"));
    } catch (const std::exception& e) {
        DebugLogException(QStringLiteral("VectorView.Build"), e);
    }
}

} // namespace tq
