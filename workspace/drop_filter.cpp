/*
 * Filters dragged and dropped files by extension and builds the open dialog's filter text.
 * DraggedFileNames turns clipboard-style data into local paths, which AcceptsDrag judges by name
 * alone while PictureToOpenFromDrop also asks the disk. Both share one extension test.
 */
#include "workspace/drop_filter.h"

#include "core/translation.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace tq {

const QStringList& DroppablePictureExtensions() {
    static const QStringList list{".jpg", ".jpeg", ".png", ".bmp",  ".gif",  ".tif",
                                  ".tiff", ".webp", ".avif", ".heic", ".heif", ".svg"};
    return list;
}

bool HasDroppablePictureExtension(const QString& fileName) {
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix.isEmpty()) return false;
    // The list lookup is case-sensitive, hence the lower-casing; only the part after the last dot
    // counts, so "a.b.PNG" is looked up as ".png".
    return DroppablePictureExtensions().contains(QLatin1Char('.') + suffix.toLower());
}

QStringList DraggedFileNames(const QMimeData* data) {
    QStringList names;
    if (!data || !data->hasUrls()) return names;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) names.append(url.toLocalFile());
    }
    return names;
}

bool AcceptsDrag(const QStringList& fileNames, bool thumbnailDragged) {
    if (thumbnailDragged) return true;
    for (const QString& name : fileNames) {
        if (HasDroppablePictureExtension(name)) return true;
    }
    return false;
}

QString PictureToOpenFromDrop(const QStringList& fileNames) {
    for (const QString& name : fileNames) {
        // The name test comes first, so the disk is asked only about candidates. A folder named
        // "x.png" is passed over.
        if (HasDroppablePictureExtension(name) && QFileInfo(name).isFile()) return name;
    }
    return QString();
}

QString OpenDialogFilter() {
    // Descriptions and patterns alternate, separated by "|"; only the descriptions are translated.
    return Translate(QStringLiteral("Image files")) +
           QStringLiteral("|*.jpg;*.jpeg;*.png;*.bmp;*.webp;*.avif;*.heic;*.heif;*.svg|") +
           Translate(QStringLiteral("All files")) + QStringLiteral("|*.*");
}

} // namespace tq
