#pragma once
// The display copies of the canvas: the zoom proxies drawn during a zoom gesture and
// the sharp copies drawn at rest, made for the device pixels the picture covers. The
// models (ZoomProxies, HqCopies) decide what to draw and when a copy is built; this
// runs their builds on the global thread pool and brings the results back to the main
// thread. A landing reaches the models only while the canvas still exists, and the
// models drop it when it no longer matches the pictures shown.
#include "gfx/image.h"
#include "workspace/display_proxies.h"
#include "workspace/hq_copies.h"

#include <QObject>
#include <QSizeF>

#include <functional>

class QTimer;

namespace tq {

class CanvasBox;

// The pictures one paint pass draws for the result and the source picture.
struct DrawnPictures {
    SharedPicture result, source;
};

class CanvasCopies : public QObject {
    Q_OBJECT
public:
    explicit CanvasCopies(CanvasBox& canvas);

    // ----- Hooks of the window -----
    // An effect runs: no sharp copies, no proxy builds.
    std::function<bool()> EffectRunning;
    // A sharp-copy build starts / has landed (the window counts it as background work,
    // so closing waits for it).
    std::function<void()> BackgroundWorkerStarted;
    std::function<void()> BackgroundWorkerEnded;

    // Runs a job off the main thread; QThreadPool::globalInstance() unless replaced
    // (tests hold jobs back to choose when they land).
    using Job = std::function<void()>;
    std::function<void(Job)> RunInBackground;

    // What the paint pass draws for the canvas's pictures, whose rectangles on the
    // canvas have the given sizes (canvas units), at the device pixel density. During
    // a zoom gesture: the zoom proxies. At rest: the sharp copies, or meanwhile the
    // proxies, with builds started as needed; stale proxies are asked for again. While
    // an effect runs the pictures themselves.
    DrawnPictures PicturesToDraw(QSizeF resultRect, QSizeF sourceRect, double deviceScale);

    // The window is going away: copies released, no landing stores anything any more.
    void Close();

    // Sharp-copy builds still running stop counting as background work now (each ends
    // its count here, not when it lands), so the window's full reset need not wait for
    // them. They read only the pictures they captured; their copies still land and are
    // never drawn once their pictures are gone.
    void DropHqBuilds();
    // Sharp-copy builds running that still count as background work.
    int CountedHqBuilds() const { return FCountedHqBuilds; }

    const ZoomProxies& Proxies() const { return FProxies; }
    const HqCopies& SharpCopies() const { return FHq; }

    // Restarted by every paint at rest that finds the proxies stale; 250 ms later the
    // proxy build starts.
    QTimer* FZoomPreviewTimer = nullptr;

private:
    bool IsEffectRunning() const { return EffectRunning && EffectRunning(); }
    int LongEdgeNow() const;
    void EnsureZoomProxies();
    void ZoomPreviewTimerTimer();
    void LandZoomProxies(const ZoomProxyResult& result);
    // The best copy of `picture` to draw now on W × H device pixels.
    SharedPicture HqDownscaleFor(const SharedPicture& picture, QSizeF rect, double deviceScale);
    void StartHqBuild(const HqBuild& build);
    void LandHqCopy(const HqBuild& build, const SharedPicture& built, int round);
    // Runs `work` in the background and `land` with its result on the main thread,
    // unless this object is gone by then.
    template <typename Result>
    void RunThenLand(std::function<Result()> work, std::function<void(CanvasCopies&, const Result&)> land);

    CanvasBox& FCanvas;
    ZoomProxies FProxies;
    HqCopies FHq;
    // Builds counted as background work, and the round they belong to (DropHqBuilds
    // starts a new one; landings of an older round were uncounted already).
    int FCountedHqBuilds = 0;
    int FHqRound = 0;
};

} // namespace tq
