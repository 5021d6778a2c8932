#pragma once
// Writing the script editor's text to a script file. The file is replaced only by a
// complete new copy (QSaveFile): a write that fails leaves the old file as it was.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;

namespace tq {

// The bytes of a script file: the lines as UTF-8, each ended by CR LF (the line ends of
// the example scripts), no byte-order mark.
QByteArray ScriptFileBytes(const QStringList& lines);

// Writes `bytes` to the device; false when not all of them were written.
using ScriptFileWriter = std::function<bool(QIODevice& device, const QByteArray& bytes)>;

// Writes ScriptFileBytes(lines) to `path`. False, with the reason in `error`, when the
// file cannot be created or written; the earlier file then stays whole. `writer`
// replaces the plain write (tests inject a failing one).
bool SaveScriptFile(const QString& path, const QStringList& lines, QString* error = nullptr,
                    const ScriptFileWriter& writer = {});

// The status after a save, translated: "Saved: <file name>", or "Not saved: <file name>
// (<reason>)" after a failure.
QString ScriptSaveStatus(bool saved, const QString& path, const QString& error);

} // namespace tq
