#pragma once
// Drawing the vector result: a snapshot into any painter and destination rectangle,
// with or without anti-aliasing, and the pending result into a new picture. A render
// touches only its snapshot, the painter and what it makes, so renders may run on
// several threads at once.
#include "gfx/image.h"
#include "vector/vector_draw_snap.h"

#include <QPainter>
#include <QRectF>

namespace tq {

class PendingVectorResult;

// A patch layer above this many pixels at the requested scale fails the render.
constexpr int64_t kMaxPatchLayerPixels = 67108864;

// Draws the snapshot stretched to `dest` (one scale, dest width / W, for both axes;
// callers wanting another vertical scale scale the painter). False, drawing nothing,
// for an empty size or destination, a missing patch mask or a patch layer out of
// bounds; false after drawing the regions when a patch layer cannot be made. The
// painter must draw on a QImage (layers are images of its size).
bool RenderVectorResult(const VectorDrawSnap& snap, QPainter& painter, const QRectF& dest, bool antiAlias);

// The vertical correction when a SrcW x SrcH result is drawn into DstW x DstH: 1, or
// DstH over the height at the horizontal scale when they differ by a pixel or more.
float AspectStretchFactor(int srcW, int srcH, int dstW, int dstH);

// The snapshot stretched into a new width x height picture; nil on failure. A large
// picture without patches is drawn in horizontal bands on the pool's threads (each band
// its own painter, clipped to it: the same pixels as one painter over the whole).
SharedPicture RenderSnapshotToImage(const VectorDrawSnap& snap, int width, int height, bool antiAlias);
// The same in exactly `bands` bands (1: one painter), for comparing the two.
SharedPicture RenderSnapshotToImageInBands(const VectorDrawSnap& snap, int width, int height, bool antiAlias, int bands);

// The same for the pending result: snapshot, then draw.
bool DrawVectorResultOnCanvas(PendingVectorResult& result, QPainter& painter, const QRectF& dest, bool antiAlias);
SharedPicture RenderVectorResultToImage(PendingVectorResult& result, int width, int height, bool antiAlias);

} // namespace tq
