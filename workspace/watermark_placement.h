#pragma once
// Where a watermark goes on the result picture, in picture pixels: the first place of
// a loaded one (at most a quarter of the result's width, centred on the view), the
// size limits while resizing, and the remembered placement that brings the last
// watermark back, relative to the result's size, on another picture. Also the
// picture steps: trimming transparent margins and the reduced copies drawn at a size.
#include <QImage>
#include <QPointF>
#include <QSize>

namespace tq {

struct WmPlacement {
    QPointF pos;        // top-left of the unturned watermark
    double scale = 1;   // result pixels per watermark pixel
    double alpha = 1;   // opacity 0..1
    double angle = 0;   // degrees
};

// What is remembered of a placed watermark, relative to the result's size.
struct WmMemory {
    QPointF centre;     // fractions of the result's width and height
    double relW = 0;    // width as a fraction of the result's width
    double alpha = 1;
    double angle = 0;
};

// A newly loaded watermark of size `wm` on a result of width `resultW`: scale
// Min(1, resultW / 4 / width), centred on `centre`, opacity 1, no turn.
WmPlacement InitialWatermarkPlacement(QSize wm, int resultW, QPointF centre);

WmMemory RememberWatermarkPlacement(const WmPlacement& p, QSize wm, QSize result);
// The remembered placement on a result of size `result`: the same relative width,
// but at least 12 pixels and at most twice the result's width, about the same
// relative centre.
WmPlacement RestoreWatermarkPlacement(const WmMemory& m, QSize wm, QSize result);

// The scale while a corner is dragged: start scale + (2 * growth / zoom) / width, the
// width kept at least 12 pixels and, with a result (`resultW` > 0), at most twice its
// width.
double ResizedWatermarkScale(double startScale, double growth, double zoom, int wmWidth, int resultW);

// The text size while a corner is dragged: start + 0.3 * growth / zoom within 8..500.
double ResizedTextSize(double startSize, double growth, double zoom);

// The picture cut to the box of its pixels whose alpha is above 8 (unchanged when
// there is none or it is the whole picture).
QImage TrimTransparentMargins(const QImage& picture);

// The picture halved (linear filtering) as long as half its width is still at least
// `width`: between `width` and twice as wide, or the picture itself.
QImage ProgressiveDownscale(const QImage& picture, int width);

} // namespace tq
