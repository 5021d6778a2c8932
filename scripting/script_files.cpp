/*
 * Loads a script file into lines under a size cap and shortens error lists for display.
 * ReadScriptFile empties both outputs first, so a false return leaves no lines and a message that
 * ends with the path.
 */
#include "scripting/script_files.h"

#include "core/translation.h"

#include <QFile>
#include <QFileInfo>

namespace tq {

bool ReadScriptFile(const QString& path, QStringList& lines, QString& error) {
    lines.clear();
    error.clear();
    const QFileInfo info(path);
    QFile file(path);
    // A named pipe or a device would keep the reader waiting or reading without end.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        error = Translate(QStringLiteral("Cannot read the script file.")) + u'\n' + path;
        return false;
    }
    // One byte over the limit is asked for: a file that grew after its size was taken still shows
    // as too large, while the read stays bounded.
    const QByteArray bytes = file.read(kScriptFileMaxBytes + 1);
    if (info.size() > kScriptFileMaxBytes || bytes.size() > kScriptFileMaxBytes) {
        error = Translate(QStringLiteral("The script file is larger than 1 MB.")) + u'\n' + path;
        return false;
    }
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines = text.split(u'\n');
    // A final line end leaves an empty last piece: "A\r\nB\r\n" splits into A, B and an empty
    // text, which is dropped. An empty file gives no lines.
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return true;
}

QString ScriptErrorList(const QStringList& errors) {
    QString list = errors.mid(0, 5).join(u'\n');
    // With 7 errors, five are listed and the last line speaks of 2 more.
    if (errors.size() > 5)
        list += u'\n' + Translate(QStringLiteral("... and %d more errors")).replace(QLatin1String("%d"), QString::number(errors.size() - 5));
    return list;
}

} // namespace tq
