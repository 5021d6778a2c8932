#pragma once
// SVG documents into pictures, tried in order: the program's own files (recognised by
// their marker comment) read back exactly, other documents through the general reader,
// and what neither can use rendered as a plain raster picture by Qt's SVG renderer.
// The first two ways make the document the pending vector result (its owner the
// picture returned); the raster way leaves the result alone. A size whose picture the
// memory cannot hold is refused, as a raster picture of that size would be.
#include "engine/picture_decoding.h"
#include "gfx/image.h"
#include "vector/own_svg_reader.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QObject;

namespace tq {

class PendingVectorResult;

// A file's bytes as UTF-8 text: a byte-order mark picks UTF-8 or UTF-16 (either byte
// order); without one the bytes are UTF-8, or Latin-1 when they are not valid UTF-8.
QByteArray SvgTextFromBytes(const QByteArray& bytes);

// The text holds the marker of the program's own files.
bool HasVectorSvgMarker(const QByteArray& svg);

// Makes a parsed own file the pending result (nothing drawn, the owner cleared) and
// applies the open size (`openSize` > 0 scales it to that longest side); `parsed`'s
// width and height become the stored size.
void StoreParsedVectorSVG(PendingVectorResult& result, ParsedVectorSvg& parsed, int openSize);

// The vector ways and, when they give nothing (or with `rasterOnly`), the raster way.
// Nil when nothing gives a picture; `failure` then says TooLarge when a size was
// refused for memory, else Undecodable. Called on the main thread.
SharedPicture LoadSVGText(PendingVectorResult& result, const QByteArray& svg, bool rasterOnly, int openSize,
                          PictureDecodeFailure* failure = nullptr);
// The same for a file's whole text; throws Exception(fileName) when it cannot be read.
SharedPicture LoadSVGFileImage(PendingVectorResult& result, const QString& fileName, bool rasterOnly, int openSize,
                               PictureDecodeFailure* failure = nullptr);
// Qt's SVG renderer: the document's size (absolute units at 90 per inch; the viewBox's
// when it gives none), scaled by the open-size rule (documents below 1024 enlarged in
// the automatic setting). Nil for text it cannot read or a size that cannot be made.
SharedPicture RenderSvgRaster(const QByteArray& svg, int openSize, PictureDecodeFailure* failure = nullptr);

using SvgLoadDone = std::function<void(const SharedPicture& picture, PictureDecodeFailure failure)>;

// Opening a file: reading and parsing run on a pool thread, storing on the main thread,
// the drawing of a vector result on the pool again; `done` runs on the main thread
// exactly once with the picture (which owns the stored result when nothing else was
// stored meanwhile) or nil (a file that cannot be read, or nothing that gives a
// picture). Dropped only when `context`, given and destroyed meanwhile, is gone.
void LoadSVGImageAsync(PendingVectorResult& result, const QString& fileName, int openSize, QObject* context, SvgLoadDone done);

} // namespace tq
