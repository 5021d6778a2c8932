#pragma once
// Zoom proxies: small copies of the result and source pictures (long edge 1024..2048)
// that the canvas draws during zoom gestures. A copy is valid only for the very
// picture object it was made from. The model holds the proxies and decides when a
// build starts and whether its result is kept; the window runs the build on a worker
// (BuildZoomProxies) and brings the result back to the main thread (Land).
#include "gfx/image.h"
#include "workspace/render_guard.h"

#include <QSize>

namespace tq {

constexpr int kProxyMinLongEdge = 1024;
constexpr int kProxyMaxLongEdge = 2048;
constexpr int kZoomProxyDelayMs = 250;  // FZoomPreviewTimer
constexpr int kVectViewDelayMs = 150;   // FVectViewTimer

// Long edge of the zoom proxies for a viewport (the canvas scroll box, logical units):
// Round(Max(width, height) × 1.25) kept within 1024..2048.
int ProxyLongEdge(double viewportWidth, double viewportHeight);

// Size of a proxy with the given long edge: the picture's own size when its longer
// side is at most the long edge; otherwise the longer side becomes the long edge and
// the other Max(1, Round(other × long edge / longer)).
QSize ProxySize(QSize picture, int longEdge);

// A copy whose longer side is at most the long edge, sampled with nearest filtering.
// Nil gives nil; a picture that already fits, or a copy that cannot be made, gives
// the picture itself.
SharedPicture MakeProxyImage(const SharedPicture& picture, int longEdge);

// What a zoom-proxy build works on: the pictures and long edge captured when it
// starts, and the ticket that decides whether its result is kept.
struct ZoomProxyBuild {
    int longEdge = 0;
    SharedPicture image;   // LImg: the result picture
    SharedPicture source;  // LSrc: the source picture (nil when there was none)
    RenderGuard::Ticket ticket = 0;
};

struct ZoomProxyResult {
    ZoomProxyBuild build;
    SharedPicture proxyImage;   // LPrevImg
    SharedPicture proxySource;  // LPrevSrc: nil without a source, the same proxy when source is result
};

// The worker's part of a build; touches nothing but its inputs.
ZoomProxyResult BuildZoomProxies(const ZoomProxyBuild& build);

// What the zoom-proxy timer's tick does.
enum class ZoomProxyTick {
    TryAgainLater,  // re-enable the timer (gesture, effect or build running)
    Stop,           // nothing to build
    StartBuild,     // Begin() and run the build on a worker
};

// What the vector-view timer's tick does.
enum class VectViewTick {
    Stop,           // closing, or no view request pending
    TryAgainLater,  // a zoom gesture runs
    StartBuild,     // start the background raster of the vector view
};
VectViewTick VectViewTimerTick(bool closeRequested, bool viewPending, bool zooming);

class ZoomProxies {
public:
    // The proxy made from this picture (result proxy first, then source proxy), else
    // the picture itself.
    SharedPicture ZoomProxyFor(const SharedPicture& picture) const;

    // The proxies belong to the current pictures and the current long edge. False
    // without a result picture.
    bool Current(const SharedPicture& result, const SharedPicture& source, int proxyLongEdge) const;

    // The timer's decision; stale proxies restart the timer at every paint at rest
    // (EnsureZoomProxies), so the build starts 250 ms after the last such paint.
    ZoomProxyTick TimerTick(bool zooming, bool effectRunning, bool hasResult) const;

    // Starts a build: marks it running and captures its inputs.
    ZoomProxyBuild Begin(int longEdge, const SharedPicture& result, const SharedPicture& source);

    // The build's landing on the main thread. The proxies are stored only when the
    // pictures shown now are still the ones the build captured and its ticket is
    // current; otherwise they are discarded and the next paint at rest asks again.
    // True when stored.
    bool Land(const ZoomProxyResult& result, const SharedPicture& currentResult, const SharedPicture& currentSource);

    // Proxies another part of the window built itself, with the pictures they belong
    // to; a build still running can no longer store over them.
    void Store(const SharedPicture& proxyImage, const SharedPicture& image, const SharedPicture& proxySource,
               const SharedPicture& source, int longEdge);

    // The window is being destroyed: copies released, no landing stores any more.
    void Close();

    bool Building() const { return building_; }
    const SharedPicture& ProxyImage() const { return proxyImage_; }
    const SharedPicture& ProxyImageOwner() const { return imageOwner_; }
    const SharedPicture& ProxySource() const { return proxySource_; }
    const SharedPicture& ProxySourceOwner() const { return sourceOwner_; }
    int LongEdge() const { return longEdge_; }

private:
    SharedPicture proxyImage_, imageOwner_;    // FZoomPreviewImage, FZoomPreviewImageOwner
    SharedPicture proxySource_, sourceOwner_;  // FZoomPreviewSource, FZoomPreviewSourceOwner
    int longEdge_ = 0;                    // FZoomPreviewLongEdge
    bool building_ = false;               // FZoomPreviewBuilding
    RenderGuard guard_;
};

// The picture drawn during a zoom gesture: the picture's zoom proxy, or the full
// picture when the zoom factor times the proxy's width exceeds the picture's width.
SharedPicture GesturePicture(const SharedPicture& picture, const ZoomProxies& proxies, double zoomFactor);

} // namespace tq
