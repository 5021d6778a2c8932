#pragma once
// Where the script editor's Insert buttons put a line: on the caret's line when that
// line is blank, below it otherwise, at the end of an empty text. The caret then ends
// at the end of the inserted line, so consecutive inserts come out one below the other.
#include <QString>
#include <QStringList>

namespace tq {

struct ScriptInsertPlacement {
    QStringList Lines;    // the text after the insert
    int CaretLine = 0;    // the inserted line
    int CaretColumn = 0;  // its end
};

// `caretLine` is the caret's line in `lines`; a caret beyond the last line (an empty
// text has none) appends.
ScriptInsertPlacement InsertScriptLine(const QStringList& lines, int caretLine, const QString& line);

} // namespace tq
