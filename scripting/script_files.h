#pragma once
// Script files: reading a .tqs file as lines (a file over the size limit or that is no
// regular file is refused) and the list of parse errors the editor shows.
#include <QString>
#include <QStringList>

namespace tq {

// No script is longer than this.
inline constexpr qint64 kScriptFileMaxBytes = 1024 * 1024;

// The lines of the script file at `path` (UTF-8, a byte-order mark dropped, CR LF or
// LF line ends); false with `error` (translated) when the file cannot be read or is
// over kScriptFileMaxBytes.
bool ReadScriptFile(const QString& path, QStringList& lines, QString& error);

// The first five of `errors`, one a line, then "... and %d more errors" (translated)
// on a line of its own when there are more.
QString ScriptErrorList(const QStringList& errors);

} // namespace tq
