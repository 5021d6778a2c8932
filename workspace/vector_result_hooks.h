#pragma once
// What the picture side asks of the pending vector result, once the vectorize side
// provides it; an unset hook means there is no vector side yet.
#include "gfx/image.h"

#include <QString>

#include <functional>

namespace tq {

struct VectorResultHooks {
    // The picture the pending vector result belongs to (nil when there is none or it
    // holds nothing).
    std::function<SharedPicture()> owner;
    // Writes the vector result as an SVG file.
    std::function<void(const QString& fileName, bool antiAlias)> saveSvg;
    // The vector result drawn into a picture of the given size.
    std::function<SharedPicture(int width, int height, bool antiAlias)> renderToImage;
    // A picture from pasted SVG text (it becomes the pending vector result).
    std::function<SharedPicture(const QString& svgText)> loadSvgText;
    // The vector result turned (degrees, clockwise; crop: the largest upright
    // rectangle inside) or resized, and drawn again; `done` gets the drawn picture, or
    // nil when no vector result belongs to `result`. Unset: the caller goes on with nil.
    std::function<void(const SharedPicture& result, double angle, bool crop, std::function<void(const SharedPicture&)> done)>
        rotateAsync;
    std::function<void(const SharedPicture& result, int width, int height, std::function<void(const SharedPicture&)> done)>
        resizeAsync;

    // A vector result belongs to `picture`.
    bool BelongsTo(const SharedPicture& picture) const { return picture && owner && owner() == picture; }
};

} // namespace tq
