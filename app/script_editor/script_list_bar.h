#pragma once
// The script editor's list of named scripts on the upper row of its bottom bar: the
// "Script" label and the list control, the example scripts first, then every script
// imported while the program runs. Choosing an entry puts its text into the editor;
// Open imports script files and ZIP archives of scripts into the list; Save writes the
// editor's text to a file, asking before it replaces one. A failed write keeps the old
// file and says so in the status line.
#include "scripting/script_examples_list.h"

#include <QRgb>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QPlainTextEdit;

namespace tq {

class Prompts;

class ScriptListBar : public QWidget {
    Q_OBJECT
public:
    struct Parts {
        QPlainTextEdit& text;  // the editor's script text
        Prompts& prompts;
        std::function<bool()> running;  // a script runs: no loading, no import
        // The status line; a colour of 0 keeps the colour it has.
        std::function<void(const QString& text, QRgb color)> setStatus;
    };
    // Fills the list with the example scripts.
    ScriptListBar(QWidget* parent, const Parts& parts);

    // The list control's change: the entry's text into the editor.
    void LoadEntry(int index);
    // Open: the chosen files and archives join the list; the first of them is loaded.
    void Import();
    // Save (Ctrl+S too).
    void Save();
    // The file last saved, proposed by the next save; loading a listed script forgets it.
    const QString& CurrentFile() const { return currentFile_; }
    void ClearCurrentFile() { currentFile_.clear(); }
    const ScriptList& List() const { return list_; }
    void Retranslate();
    // The label's colour for the theme in force.
    void Recolor();

    QLabel* label = nullptr;
    QComboBox* combo = nullptr;

private:
    void RebuildCombo();
    void Status(const QString& text, QRgb color) {
        if (p_.setStatus) p_.setStatus(text, color);
    }

    Parts p_;
    ScriptList list_;
    QString currentFile_;
};

} // namespace tq
