/*
 * Turns the editor's lines into bytes, writes them through QSaveFile and words the outcome for the
 * user. SaveScriptFile gets its bytes from ScriptFileBytes, and its result and error text fit the
 * arguments of ScriptSaveStatus, which itself touches no file.
 */
#include "scripting/script_examples_saving.h"

#include "core/translation.h"

#include <QFileInfo>
#include <QSaveFile>

namespace tq {

QByteArray ScriptFileBytes(const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    return bytes;
}

bool SaveScriptFile(const QString& path, const QStringList& lines, QString* error, const ScriptFileWriter& writer) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    const QByteArray bytes = ScriptFileBytes(lines);
    // A short write counts as a failure: the returned count must equal the full size, so -1 and a
    // partial count both fail.
    const bool written = writer ? writer(file, bytes) : file.write(bytes) == bytes.size();
    if (!written) {
        // A writer can return false without setting a device error, hence the fixed text for that
        // case.
        if (error) *error = file.errorString().isEmpty() || file.error() == QFileDevice::NoError
                                ? QStringLiteral("the file could not be written")
                                : file.errorString();
        file.cancelWriting();
        return false;
    }
    // Only commit() puts the new copy in the place of the old file, and it can still fail after a
    // complete write.
    if (!file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

QString ScriptSaveStatus(bool saved, const QString& path, const QString& error) {
    const QString name = QFileInfo(path).fileName();
    if (saved) return Translate(QStringLiteral("Saved:")) + QLatin1Char(' ') + name;
    return Translate(QStringLiteral("Not saved:")) + QLatin1Char(' ') + name + QStringLiteral(" (") + error +
           QLatin1Char(')');
}

} // namespace tq
