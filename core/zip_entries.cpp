/*
 * Splits archive member names as plain text, to recognise macOS litter and to pick out a
 * comparable extension.
 */
#include "core/zip_entries.h"

#include <algorithm>

namespace tq {

QString ZipEntryFilePart(const QString& name) {
    // lastIndexOf gives -1 for a missing separator, so the larger index is the last separator of
    // either kind.
    const int cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? name : name.mid(cut + 1);
}

bool IsJunkZipEntry(const QString& name) {
    return name.startsWith(QLatin1String("__MACOSX/")) || ZipEntryFilePart(name).startsWith(QLatin1String("._"));
}

QString LowerExtension(const QString& name) {
    const QString file = ZipEntryFilePart(name);
    // Folder names are already gone: "a.b/readme" yields no extension.
    const int dot = file.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return QString();
    QString ext = file.mid(dot);
    for (QChar& c : ext)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + ('a' - 'A'));
    return ext;
}

} // namespace tq
