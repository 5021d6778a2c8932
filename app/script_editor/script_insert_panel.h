#pragma once
// The script editor's right-hand panel: "Insert command" over a scrolling column of
// group captions and one button per common command. A click inserts the command's
// line (the Effect button up to two) at the caret: on the caret's line when it is
// blank, below it otherwise; the caret ends on the inserted line. The Effect, Texture
// and Frame buttons write the main window's current settings; Watermark asks for a
// picture file first and inserts nothing when the dialog is cancelled.
#include "scripting/script_insert_lines.h"

#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace tq {

class Prompts;

class ScriptInsertPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 220;

    ScriptInsertPanel(QWidget* parent, QPlainTextEdit& text, Prompts& prompts);

    // Reads the main window's settings (the hook below) into the panel's copy.
    void SetCurrentState();
    const ScriptInsertState& CurrentState() const { return state_; }
    // Inserts `lines` one below the other at the caret.
    void InsertLines(const QStringList& lines);
    // The button of that control name ("BtnInsSave" ...); null when none.
    QPushButton* Button(const char* name) const;
    // Captions and buttons in the current language.
    void Retranslate();
    // The title's and the group captions' colours for the theme in force.
    void Recolor();

    // The main window's settings; without it the copy stays as it is.
    std::function<ScriptInsertState()> currentState;

    QLabel* title = nullptr;
    QScrollArea* scroll = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Clicked(const ScriptInsertButton& button);

    QPlainTextEdit& text_;
    Prompts& prompts_;
    ScriptInsertState state_;
    std::vector<std::pair<QWidget*, const ScriptInsertButton*>> controls_;
};

} // namespace tq
