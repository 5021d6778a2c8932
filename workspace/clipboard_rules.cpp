/*
 * Carries pictures between clipboard data and the program. Reading prefers SVG text to an image
 * and leaves the default content when neither is usable. A pasted bitmap becomes a source and a
 * result with separate pixels, and copying wraps a picture in new mime data that the clipboard
 * then owns.
 */
#include "workspace/clipboard_rules.h"

#include <QClipboard>
#include <QMimeData>

namespace tq {

PasteContent ReadPasteContent(const QMimeData* data) {
    PasteContent out;
    if (!data) return out;
    if (data->hasText()) {
        QString text = data->text();
        // Text without this tag falls through to the image test, so a clipboard holding plain text
        // and an image still yields the bitmap.
        if (text.contains(QLatin1String("<svg"), Qt::CaseSensitive)) {
            out.kind = PasteContent::Kind::SvgText;
            out.svgText = std::move(text);
            return out;
        }
    }
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (!image.isNull() && !image.size().isEmpty()) {
            // Like drawing it unscaled onto a transparent premultiplied surface.
            QImage bitmap = image.convertToFormat(kPixelFormat);
            if (!bitmap.isNull()) {
                out.kind = PasteContent::Kind::Bitmap;
                out.bitmap = std::move(bitmap);
            }
        }
    }
    return out;
}

PastedPictures PicturesFromPastedBitmap(const QImage& bitmap) {
    PastedPictures out;
    if (bitmap.isNull()) return out;
    QImage source = bitmap.convertToFormat(kPixelFormat);
    QImage result = source.copy();  // pixel memory of its own
    if (source.isNull() || result.isNull()) return out;
    // convertToFormat returns a shared image when the format already matches. constBits does not
    // detach, so equal pointers reveal the sharing.
    if (source.constBits() == bitmap.constBits()) source = source.copy();  // not shared with the caller either
    if (source.isNull()) return out;
    out.source = MakeImage(std::move(source));
    out.result = MakeImage(std::move(result));
    // Callers get both pictures or neither.
    if (!out.source || !out.result) out = {};
    return out;
}

QMimeData* MimeDataForCopy(const SharedPicture& picture) {
    if (!picture || picture->isNull()) return nullptr;
    auto* data = new QMimeData;
    data->setImageData(*picture);
    return data;
}

bool CopyPictureToClipboard(QClipboard* clipboard, const SharedPicture& picture) {
    if (!clipboard) return false;
    QMimeData* data = MimeDataForCopy(picture);
    if (!data) return false;
    clipboard->setMimeData(data);  // the clipboard takes ownership
    return true;
}

} // namespace tq
