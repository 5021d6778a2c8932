#pragma once
// What copy puts on the clipboard and what paste makes of it, decided on the clipboard's
// data objects (QtCore/QtGui only, no widgets). The window reads the clipboard once
// and hands its data here; SVG text goes on to the SVG importer.
#include "gfx/image.h"

#include <QImage>
#include <QString>

class QClipboard;
class QMimeData;

namespace tq {

// What a paste found.
struct PasteContent {
    enum class Kind {
        Nothing,  // neither usable text nor a picture
        SvgText,  // text holding "<svg": for the SVG importer, even when a picture is there too
        Bitmap,   // a picture, as 32-bit BGRA premultiplied (alpha kept)
    };
    Kind kind = Kind::Nothing;
    QString svgText;
    QImage bitmap;
};

// The paste decision: text containing "<svg" (case-sensitive) is SVG and never falls
// through to a picture the clipboard also holds; otherwise a picture the data holds
// (a null or empty one counts as none); otherwise nothing.
PasteContent ReadPasteContent(const QMimeData* data);

// The new source and result a pasted picture becomes: two separate pictures with
// equal pixels, each with pixel memory of its own, both from the one clipboard read.
// Both nil for a null bitmap.
struct PastedPictures {
    SharedPicture source;
    SharedPicture result;
};
PastedPictures PicturesFromPastedBitmap(const QImage& bitmap);

// Copy: the picture as clipboard data holding it as a bitmap (caller owns it); null
// for a nil picture.
QMimeData* MimeDataForCopy(const SharedPicture& picture);

// Puts the picture on the clipboard as a bitmap; nothing (false) for a nil picture or
// no clipboard.
bool CopyPictureToClipboard(QClipboard* clipboard, const SharedPicture& picture);

} // namespace tq
