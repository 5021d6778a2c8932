#pragma once
// Which files the program opens: the extensions accepted by drag and drop, the drag
// and drop decisions, and the open dialog's filter.
#include <QString>
#include <QStringList>

class QMimeData;

namespace tq {

// The twelve extensions accepted from drag and drop, lower case with their dot.
const QStringList& DroppablePictureExtensions();

// True when the file name's extension, lower-cased, is in the list above.
bool HasDroppablePictureExtension(const QString& fileName);

// The local file names a drag carries, in order (URLs that name no local file are
// left out).
QStringList DraggedFileNames(const QMimeData* data);

// Drag over the drop zone or the canvas: accepted (as a copy) when a gallery thumbnail
// is being dragged or at least one file name has an accepted extension.
bool AcceptsDrag(const QStringList& fileNames, bool thumbnailDragged);

// Drop of files: the first file, in order, with an accepted extension that exists as a
// file; empty when there is none. Only that one is opened.
QString PictureToOpenFromDrop(const QStringList& fileNames);

// The open dialog's filter: "Image files" (translated) with the raster and SVG
// patterns (GIF and TIFF open through "All files" and by drop), then "All files".
QString OpenDialogFilter();

} // namespace tq
