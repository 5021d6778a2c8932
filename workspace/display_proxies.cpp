/*
 * Makes reduced copies of the result and source pictures and decides when such a copy may stand in
 * for its original. A build runs from TimerTick through Begin, which captures the pictures with a
 * ticket, and BuildZoomProxies, which uses only that capture, to Land, which checks the ticket and
 * the pictures before storing. Each stored copy is kept beside the picture it was made from, and
 * lookups compare that owner, so a replaced picture falls back to itself.
 */
#include "display_proxies.h"

#include "gfx/resample.h"
#include "gfx/rounding.h"

#include <algorithm>

namespace tq {

int ProxyLongEdge(double viewportWidth, double viewportHeight) {
    // A 1200 x 800 viewport gives 1500; 600 x 400 gives 750, raised to 1024; 2000 x 1000 gives
    // 2500, lowered to 2048.
    const int edge = RoundI(std::max(viewportWidth, viewportHeight) * 1.25);
    return std::clamp(edge, kProxyMinLongEdge, kProxyMaxLongEdge);
}

QSize ProxySize(QSize picture, int longEdge) {
    const int w = picture.width(), h = picture.height();
    const int longer = std::max(w, h);
    if (longer <= longEdge) return picture;
    // The product is computed in double, so it cannot overflow int. 4000 x 3000 at long edge 1500
    // becomes 1500 x 1125. The minimum of 1 keeps a very thin picture from losing a side.
    const auto other = [&](int side) { return std::max(1, RoundI(double(side) * longEdge / longer)); };
    return w >= h ? QSize(longEdge, other(h)) : QSize(other(w), longEdge);
}

// Returning the very same object means "no smaller copy", which GesturePicture recognises by
// comparing the two.
SharedPicture MakeProxyImage(const SharedPicture& picture, int longEdge) {
    if (!picture) return picture;
    const QSize size = ProxySize(picture->size(), longEdge);
    if (size == picture->size()) return picture;
    QImage proxy = ResizeImage(*picture, size.width(), size.height(), ResampleFilter::Nearest);
    if (proxy.isNull()) return picture;
    SharedPicture snapshot = Snapshot(proxy);
    return snapshot ? snapshot : picture;
}

ZoomProxyResult BuildZoomProxies(const ZoomProxyBuild& build) {
    ZoomProxyResult r;
    r.build = build;
    r.proxyImage = MakeProxyImage(build.image, build.longEdge);
    if (!build.source)
        r.proxySource = nullptr;
    else if (build.source == build.image)
        r.proxySource = r.proxyImage;
    else
        r.proxySource = MakeProxyImage(build.source, build.longEdge);
    return r;
}

VectViewTick VectViewTimerTick(bool closeRequested, bool viewPending, bool zooming) {
    if (closeRequested || !viewPending) return VectViewTick::Stop;
    if (zooming) return VectViewTick::TryAgainLater;
    return VectViewTick::StartBuild;
}

SharedPicture ZoomProxies::ZoomProxyFor(const SharedPicture& picture) const {
    if (picture && imageOwner_ == picture && proxyImage_) return proxyImage_;
    if (picture && sourceOwner_ == picture && proxySource_) return proxySource_;
    return picture;
}

bool ZoomProxies::Current(const SharedPicture& result, const SharedPicture& source, int proxyLongEdge) const {
    if (!result) return false;
    if (!proxyImage_ || imageOwner_ != result) return false;
    if (longEdge_ != proxyLongEdge) return false;
    // The source is checked only when there is one; without it, a leftover source copy does not
    // make the set stale.
    if (source && (!proxySource_ || sourceOwner_ != source)) return false;
    return true;
}

ZoomProxyTick ZoomProxies::TimerTick(bool zooming, bool effectRunning, bool hasResult) const {
    // Being busy is tested before the missing result, so the timer keeps running through a gesture
    // or effect even when there is nothing to build yet.
    if (zooming || effectRunning) return ZoomProxyTick::TryAgainLater;
    if (!hasResult) return ZoomProxyTick::Stop;
    if (building_) return ZoomProxyTick::TryAgainLater;
    return ZoomProxyTick::StartBuild;
}

ZoomProxyBuild ZoomProxies::Begin(int longEdge, const SharedPicture& result, const SharedPicture& source) {
    // Only Land clears this flag, so every Begin needs a Land, even for a result that will be
    // discarded; otherwise TimerTick would keep answering TryAgainLater.
    building_ = true;
    return {longEdge, result, source, guard_.Issue()};
}

bool ZoomProxies::Land(const ZoomProxyResult& r, const SharedPicture& currentResult, const SharedPicture& currentSource) {
    // Cleared before the checks, so a rejected build also lets the next one start.
    building_ = false;
    if (!guard_.IsCurrent(r.build.ticket)) return false;
    // The ticket alone is not enough: both pictures must also be the captured ones, or the copies
    // would belong to pictures no longer shown.
    if (currentResult != r.build.image || currentSource != r.build.source) return false;
    proxyImage_ = r.proxyImage;
    imageOwner_ = r.build.image;
    proxySource_ = r.proxySource;
    sourceOwner_ = r.build.source;
    longEdge_ = r.build.longEdge;
    return true;
}

void ZoomProxies::Store(const SharedPicture& proxyImage, const SharedPicture& image, const SharedPicture& proxySource,
                         const SharedPicture& source, int longEdge) {
    // Outdates the ticket of a running build, so its Land returns false and leaves the values
    // below alone.
    guard_.Advance();
    proxyImage_ = proxyImage;
    imageOwner_ = image;
    proxySource_ = proxySource;
    sourceOwner_ = source;
    longEdge_ = longEdge;
}

void ZoomProxies::Close() {
    guard_.Close();
    proxyImage_ = imageOwner_ = proxySource_ = sourceOwner_ = nullptr;
}

SharedPicture GesturePicture(const SharedPicture& picture, const ZoomProxies& proxies, double zoomFactor) {
    SharedPicture proxy = proxies.ZoomProxyFor(picture);
    if (!picture || proxy == picture) return picture;
    // With a picture 4000 wide and a proxy 1500 wide, factor 2 gives 3000 and draws the proxy;
    // factor 3 gives 4500 and draws the full picture.
    return zoomFactor * proxy->width() > picture->width() ? picture : proxy;
}

} // namespace tq
