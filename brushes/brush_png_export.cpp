/*
 * Saves a list of tips as numbered PNG files, one at a time in list order. All paths are worked
 * out first; each picture is then encoded into its own save file and counted once the commit
 * succeeds, so the count tells how far a failed export got.
 */
#include "brushes/brush_png_export.h"

#include <QImageWriter>
#include <QSaveFile>

namespace tq {

// Three digits is a minimum width: 7 gives "brush_007.png" and 1000 gives "brush_1000.png".
QString BrushPngName(int number) {
    return QStringLiteral("brush_%1.png").arg(number, 3, 10, QLatin1Char('0'));
}

QStringList BrushPngPaths(const QString& folder, int count) {
    QString base = folder;
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    QStringList paths;
    for (int k = 1; k <= count; ++k) paths << base + BrushPngName(k);
    return paths;
}

BrushPngExport ExportBrushPngs(const QString& folder, const BrushList& tips) {
    BrushPngExport result;
    const QStringList paths = BrushPngPaths(folder, int(tips.size()));
    for (qsizetype k = 0; k < paths.size(); ++k) {
        const SharedPicture& tip = tips[size_t(k)];
        QSaveFile file(paths[k]);
        if (!file.open(QIODevice::WriteOnly)) {
            result.error = file.errorString();
            return result;
        }
        QImageWriter writer(&file, "png");
        if (!tip || !writer.write(*tip)) {
            result.error = tip ? writer.errorString() : QStringLiteral("no picture");
            // Drops whatever was partly encoded, so an existing file of that name is kept.
            file.cancelWriting();
            return result;
        }
        if (!file.commit()) {
            result.error = file.errorString();
            return result;
        }
        ++result.written;
    }
    return result;
}

} // namespace tq
