/*
 * Works out, on a copy of the editor's lines, where an inserted line goes and where the caret
 * lands after it; the caller's list is not changed.
 */
#include "scripting/script_insert_placement.h"

namespace tq {

ScriptInsertPlacement InsertScriptLine(const QStringList& lines, int caretLine, const QString& line) {
    ScriptInsertPlacement p;
    p.Lines = lines;
    // A negative caret line appends too, as does one equal to the line count.
    if (caretLine >= 0 && caretLine < lines.size()) {
        if (lines.at(caretLine).trimmed().isEmpty()) {
            p.Lines[caretLine] = line;
            p.CaretLine = caretLine;
        } else {
            p.Lines.insert(caretLine + 1, line);
            p.CaretLine = caretLine + 1;
        }
    } else {
        p.Lines.append(line);
        p.CaretLine = int(p.Lines.size()) - 1;
    }
    p.CaretColumn = int(line.size());
    return p;
}

} // namespace tq
