#pragma once
// The script text's context menu: Cut, Copy, Paste and Select all, drawn in the editor's
// own colours of the dark or the light theme, opened at the press point and kept inside
// the editor window (2 pixels from its right or bottom edge when the point is too close).
#include <QMenu>

class QAction;
class QPlainTextEdit;

namespace tq {

class ScriptEditorContextMenu : public QMenu {
    Q_OBJECT
public:
    static constexpr QSize kSize{172, 124};
    static constexpr int kEdgeGap = 2;

    // Replaces the platform menu of `text`; `window` is the editor window it stays in.
    ScriptEditorContextMenu(QWidget* window, QPlainTextEdit* text);

    // Opens the menu with its top left at `inWindow` (window coordinates), moved back
    // inside the window when needed.
    void ShowAt(QPoint inWindow);
    // Where the menu's top left goes for a press at `inWindow`.
    static QPoint Placement(QPoint inWindow, QSize menu, QSize window);
    void ApplyTheme(bool light);
    // The captions in the current language.
    void Retranslate();

    QAction *cutAction = nullptr, *copyAction = nullptr, *pasteAction = nullptr, *selectAllAction = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    // The text's viewport, kept: the filter also sees events while the text is being
    // destroyed, when it no longer answers as a scroll area.
    QWidget* viewport_;
};

} // namespace tq
