#pragma once
// What the picture side asks of the pending vector result, once the vectorize side
// provides it; an unset hook means there is no vector side yet.
#include "engine/picture_decoding.h"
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
    // The same as a job for another thread: the result's copy is taken now, the job
    // writes it (and raises like saveSvg when it cannot).
    std::function<std::function<void()>(const QString& fileName, bool antiAlias)> saveSvgJob;
    // The vector result drawn into a picture of the given size.
    std::function<SharedPicture(int width, int height, bool antiAlias)> renderToImage;
    // A picture from pasted SVG text (it becomes the pending vector result).
    std::function<SharedPicture(const QString& svgText)> loadSvgText;
    // Opening an SVG file: read and parsed in the background, `done` called once on the
    // main thread with the picture (owning the vector result it made) or nil and why.
    std::function<void(const QString& fileName, std::function<void(const SharedPicture&, PictureDecodeFailure)> done)>
        loadSvgFileAsync;
    // An SVG file's picture, at once; with `rasterOnly` the pending result is left
    // alone. Raises when the file cannot be read.
    std::function<SharedPicture(const QString& fileName, bool rasterOnly)> loadSvgFile;
    // The vector result turned (degrees, clockwise; crop: the largest upright
    // rectangle inside) or resized, and drawn again; `done` gets the drawn picture, or
    // nil when no vector result belongs to `result`. Unset: the caller goes on with nil.
    std::function<void(const SharedPicture& result, double angle, bool crop, std::function<void(const SharedPicture&)> done)>
        rotateAsync;
    std::function<void(const SharedPicture& result, int width, int height, std::function<void(const SharedPicture&)> done)>
        resizeAsync;

    // The stamp the history and the gallery keep for `picture`: the newest stamp in
    // force when the result belongs to it, else 0. Unset: 0.
    std::function<int(const SharedPicture& picture)> stampOf;
    // Undo, redo and the gallery: the vector result of `stamp` brought back for
    // `picture` (shown now): its state restored with that newest stamp, `picture` its
    // owner, fitted to its size. False (nothing changed) when no state is old enough.
    std::function<bool(int stamp, const SharedPicture& picture)> recall;
    // The result belongs to no picture any more (it is not shown). Or it belongs to
    // `picture` now, in place of the one it belonged to (a copy of it).
    std::function<void()> release;
    std::function<void(const SharedPicture& from, const SharedPicture& to)> handOver;
    // The fine rotation: the stamps of the state belonging to `picture` (0, 0 when it
    // belongs to another), and that state brought back for `picture` at its apply.
    std::function<void(const SharedPicture& picture, int& baseStamp, int& topStamp)> stampsOf;
    std::function<bool(int baseStamp, int topStamp, const SharedPicture& picture)> restoreFor;

    // A vector result belongs to `picture`.
    bool BelongsTo(const SharedPicture& picture) const { return picture && owner && owner() == picture; }
};

} // namespace tq
