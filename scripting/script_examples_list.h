#pragma once
// The script editor's list of named scripts, without widgets: the example scripts
// built into the program (a ZIP archive of .tqs files), then the scripts the user
// imports from files and ZIP archives while the program runs. Entries are only ever
// appended; nothing of the list is stored.
//
// Imported files come from anywhere: a file or archive member larger than
// kScriptFileMaxBytes is skipped like an unreadable one, without reading it whole, and
// a member name is only used for the entry's name, never as a path.
#include "scripting/script_files.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace tq {

// The largest script file or archive member read: kScriptFileMaxBytes (script_files.h).

struct ScriptEntry {
    QString Name;
    QString Text;
    bool BuiltIn = false;
};

// The name a script file or member is listed under: its file part (after the last "/"
// or "\"), without the extension, every "_" a blank ("sub/My_Script.TQS" -> "My Script").
QString ScriptNameFromFileName(const QString& name);

// The text of a script file's bytes: a byte-order mark selects the encoding (and is
// dropped), UTF-8 otherwise.
QString DecodeScriptBytes(const QByteArray& bytes);

// Reads a whole file of at most `cap` bytes; false (and `out` empty) when it cannot be
// opened or read, or is larger.
bool ReadCappedFile(const QString& path, qint64 cap, QByteArray& out);

struct ScriptImportResult {
    int Added = 0;   // entries appended
    int First = -1;  // index of the first of them, -1 when none
};

class ScriptList {
public:
    const std::vector<ScriptEntry>& Entries() const { return entries_; }
    int Count() const { return int(entries_.size()); }

    // Appends every member of the ZIP archive `archive` whose extension is ".tqs" (any
    // case; junk members included), in archive order, decoded as UTF-8, as built-in
    // entries. A damaged archive stops the reading: the entries read before stay, and
    // the reason goes to `error`. Returns the number of entries appended.
    int LoadEmbedded(const QByteArray& archive, QString* error = nullptr);
    // The same from the program's own archive; logs the count or the failure.
    int LoadEmbedded();

    // The chosen files in order: a ".zip" file adds its ".tqs" members that are not
    // junk, any other file is taken whole as a script. Files and members that cannot be
    // read, or are too large, are skipped without a message.
    ScriptImportResult Import(const QStringList& paths);

private:
    std::vector<ScriptEntry> entries_;
};

// The status after an import, translated: "No scripts found" when nothing was added,
// else "Imported %d script(s)" with the count.
QString ScriptImportStatus(const ScriptImportResult& result);

// The bytes of the program's example archive; empty when missing.
QByteArray EmbeddedScriptArchive();

} // namespace tq
