#pragma once
// Background renders of the pending vector result, and the turns and resizes that
// draw it again at the new size. Called on the main thread; the drawing runs as a task
// of the global pool on a snapshot, and `done` is called exactly once: on the main
// thread after the job (dropped only when `context`, given and destroyed meanwhile, is
// gone), or at once on the calling thread when the call is refused. It receives the new
// picture, or nil.
#include "gfx/image.h"

#include <functional>

class QObject;

namespace tq {

class PendingVectorResult;

using VectorPictureDone = std::function<void(const SharedPicture&)>;

// The pending result drawn at width x height (anti-aliased, stretched to it).
void RenderVectorizeToImageAsync(PendingVectorResult& result, int width, int height, QObject* context,
                                 VectorPictureDone done);

// For a picture owning the result: the current state archived, the data turned into
// the frame RotatedSize gives (with `crop` the largest upright rectangle), the owner
// cleared and the turned result drawn. When the drawing lands and nothing changed the
// result meanwhile, a new stamp names the turned state and the picture becomes its
// owner. Refused (nil at once) for |angle| < 0.001 or a picture not owning the result.
void RotateVectorizeResultAsync(PendingVectorResult& result, const SharedPicture& image, float angleDeg, bool crop,
                                QObject* context, VectorPictureDone done);

// For a picture owning the result: drawn at the new size; when that lands, nothing
// changed the result and `image` still owns it, the data is scaled and the picture
// becomes the owner (no new stamp). Refused for a size below 1 or another picture.
void ResizeVectorizeResultAsync(PendingVectorResult& result, const SharedPicture& image, int newWidth, int newHeight,
                                QObject* context, VectorPictureDone done);

} // namespace tq
