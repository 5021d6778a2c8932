#pragma once
// The full-screen view's layout and its reduction to device pixels.
#include <QRectF>
#include <QSize>

#include <vector>

namespace tq {

// Where a picture of `picture` size is drawn in `dest`: fitted into `dest` shrunk by
// 50 on every side (small pictures are enlarged), centred. Empty for a picture with a
// zero side.
QRectF FullScreenTargetRect(const QRectF& dest, QSize picture);

// The surfaces a reduction of `picture` to W x H device pixels goes through: halving
// steps while both sides are at least twice the target (each side halved, not below
// the target), then W x H (unless the halving ended there). Empty when no reduction is needed: W or H below 1, or
// the picture not larger than the target in both sides.
std::vector<QSize> FullScreenReductionSteps(QSize picture, int W, int H);

} // namespace tq
