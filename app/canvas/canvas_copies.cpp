// The canvas's display copies: choosing them for a paint pass, building them on the
// global thread pool and landing them on the main thread.
#include "app/canvas/canvas_copies.h"

#include "app/canvas/canvas_box.h"
#include "gfx/rounding.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <utility>

namespace tq {

CanvasCopies::CanvasCopies(CanvasBox& canvas) : QObject(&canvas), FCanvas(canvas) {
    // Pool threads, not threads of their own: the raster engine splits its fills
    // across the global pool unless the painting thread is one of its threads.
    RunInBackground = [](Job job) { QThreadPool::globalInstance()->start(std::move(job)); };
    FZoomPreviewTimer = new QTimer(this);
    FZoomPreviewTimer->setObjectName(QStringLiteral("FZoomPreviewTimer"));
    FZoomPreviewTimer->setInterval(kZoomProxyDelayMs);
    FZoomPreviewTimer->setSingleShot(true);
    connect(FZoomPreviewTimer, &QTimer::timeout, this, [this] { ZoomPreviewTimerTimer(); });
}

template <typename Result>
void CanvasCopies::RunThenLand(std::function<Result()> work,
                                std::function<void(CanvasCopies&, const Result&)> land) {
    // The worker touches only what it captured. Its result goes to the application
    // object, which outlives every pool job, and reaches this object only if it still
    // exists then.
    QPointer<CanvasCopies> self(this);
    RunInBackground([self, work = std::move(work), land = std::move(land)]() mutable {
        Result result = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, land = std::move(land), result = std::move(result)] {
                if (self) land(*self, result);
            },
            Qt::QueuedConnection);
    });
}

int CanvasCopies::LongEdgeNow() const {
    const QSizeF viewport = FCanvas.View().ViewportSize();
    return ProxyLongEdge(viewport.width(), viewport.height());
}

DrawnPictures CanvasCopies::PicturesToDraw(QSizeF resultRect, QSizeF sourceRect, double deviceScale) {
    const SharedPicture& result = FCanvas.ResultPicture();
    const SharedPicture& source = FCanvas.SourcePicture();
    const CanvasView& view = FCanvas.View();
    if (view.FZooming) {
        return {GesturePicture(result, FProxies, view.FZoomFactor), GesturePicture(source, FProxies, view.FZoomFactor)};
    }
    EnsureZoomProxies();
    if (IsEffectRunning()) return {result, source};
    // The source copy is asked for whether or not this pass shows the source.
    SharedPicture drawnResult = HqDownscaleFor(result, resultRect, deviceScale);
    SharedPicture drawnSource = HqDownscaleFor(source, sourceRect, deviceScale);
    return {std::move(drawnResult), std::move(drawnSource)};
}

void CanvasCopies::Close() {
    FZoomPreviewTimer->stop();
    FProxies.Close();
    FHq.Close();
}

// ---------------------------------------------------------------------------------
// Zoom proxies

void CanvasCopies::EnsureZoomProxies() {
    if (FProxies.Current(FCanvas.ResultPicture(), FCanvas.SourcePicture(), LongEdgeNow())) return;
    FZoomPreviewTimer->start();
}

void CanvasCopies::ZoomPreviewTimerTimer() {
    FZoomPreviewTimer->stop();
    switch (FProxies.TimerTick(FCanvas.View().FZooming, IsEffectRunning(), FCanvas.ResultPicture() != nullptr)) {
        case ZoomProxyTick::TryAgainLater: FZoomPreviewTimer->start(); return;
        case ZoomProxyTick::Stop: return;
        case ZoomProxyTick::StartBuild: break;
    }
    const ZoomProxyBuild build = FProxies.Begin(LongEdgeNow(), FCanvas.ResultPicture(), FCanvas.SourcePicture());
    RunThenLand<ZoomProxyResult>(
        [build] {
            try {
                return BuildZoomProxies(build);
            } catch (...) {
                // No proxies (out of memory): the pictures are drawn meanwhile.
                return ZoomProxyResult{build, build.image, build.source};
            }
        },
        [](CanvasCopies& self, const ZoomProxyResult& r) { self.LandZoomProxies(r); });
}

void CanvasCopies::LandZoomProxies(const ZoomProxyResult& result) {
    if (FProxies.Land(result, FCanvas.ResultPicture(), FCanvas.SourcePicture())) FCanvas.update();
}

// ---------------------------------------------------------------------------------
// Sharp copies

SharedPicture CanvasCopies::HqDownscaleFor(const SharedPicture& picture, QSizeF rect, double deviceScale) {
    if (!picture) return picture;
    const int w = RoundI(rect.width() * deviceScale), h = RoundI(rect.height() * deviceScale);
    HqChoice choice = FHq.CopyFor(picture, w, h, FCanvas.ResultPicture(), FCanvas.SourcePicture(), FProxies);
    if (choice.build) StartHqBuild(*choice.build);
    return choice.draw;
}

void CanvasCopies::StartHqBuild(const HqBuild& build) {
    ++FCountedHqBuilds;
    if (BackgroundWorkerStarted) BackgroundWorkerStarted();
    RunThenLand<SharedPicture>(
        [build]() -> SharedPicture {
            try {
                return BuildHqImage(build.box, build.picture, build.width, build.height);
            } catch (...) {
                return nullptr;  // no copy: the proxy or the picture stays drawn
            }
        },
        [build, round = FHqRound](CanvasCopies& self, const SharedPicture& built) { self.LandHqCopy(build, built, round); });
}

void CanvasCopies::LandHqCopy(const HqBuild& build, const SharedPicture& built, int round) {
    if (FHq.Land(build, built)) FCanvas.update();
    if (round != FHqRound) return;  // dropped: its count ended then
    --FCountedHqBuilds;
    if (BackgroundWorkerEnded) BackgroundWorkerEnded();
}

void CanvasCopies::DropHqBuilds() {
    ++FHqRound;
    for (; FCountedHqBuilds > 0; --FCountedHqBuilds)
        if (BackgroundWorkerEnded) BackgroundWorkerEnded();
}

} // namespace tq
