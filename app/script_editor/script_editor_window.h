#pragma once
// The script editor: a frameless, translucent tool window over the main window (it
// stays above it and moves along with it), where the user writes, opens, saves and
// runs scripts. A run is handed to the window's script runner; while it runs the
// editor shrinks to a mini window with the step, a progress bar, Cancel and Restore,
// and every run request ends in FinishRun, which brings the full editor back. Without
// a compositor the body is drawn opaque.
#include "app/panels/floating_tool.h"
#include "scripting/script_run_progress.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace tq {

class IdleCubeWidget;
class KeyboardFocus;
class KeyRouter;
class Prompts;
class ScriptEditorContextMenu;
class ScriptEditorTheme;
class ScriptInsertPanel;
class ScriptListBar;
class ScriptReferencePanel;
class ScriptRunner;
struct RunState;

class ScriptEditorWindow : public QWidget, public FloatingTool {
    Q_OBJECT
public:
    static constexpr int kMiniWidth = 344;
    static constexpr int kMiniHeight = 136;

    ScriptEditorWindow(QWidget* mainWindow, ScriptRunner& runner, RunState& run, Prompts& prompts);
    ~ScriptEditorWindow() override;

    // Shows the editor centred over the main window the first time, above it.
    void ShowEditor();
    // The main window's state for the Insert buttons.
    void SetCurrentState();
    // The editor's own colours of the current theme (ScriptEditorTheme).
    void ApplyEditorTheme();
    ScriptEditorTheme& Theme() { return *theme_; }

    // Run (F5): the text is checked, then handed to the runner.
    void Run();
    // Cancel of a running script (the runner's answer ends the run).
    void CancelRun();
    void UpdateProgress(int step, int total, const QString& label);
    void UpdateStepFraction(float percent);
    // The end of a run request: `error` empty on success.
    void FinishRun(const QString& error);
    void EnterMiniMode();
    void ExitMiniMode();
    // The full reset: a shorter default script back (not while a script runs).
    void ResetToDefaultScript();
    // Open imports scripts into the list; Save writes the text to a file.
    void OpenScript();
    void SaveScript();
    // The idle cube: a batch's start and end, the unhandled-error handler.
    void StartCubeAnimation();
    void StopCubeAnimation();
    // Close and Esc: not while a script runs.
    void CloseEditor();

    bool Running() const { return running_; }
    bool MiniMode() const { return mini_; }
    KeyboardFocus& Focus() { return *focus_; }
    const ScriptRunProgress& Progress() const { return progress_; }

    // Steps aside for a dialog or side panel, comes back after.
    bool IsShown() const override { return isVisible(); }
    void StepAside() override;
    void ComeBack() override;

    QWidget* body = nullptr;
    QLabel* title = nullptr;
    QPlainTextEdit* script = nullptr;
    QLabel* status = nullptr;
    QWidget* progressFill = nullptr;
    QPushButton *openButton = nullptr, *saveButton = nullptr, *closeButton = nullptr, *runButton = nullptr,
                *cancelButton = nullptr, *minimizeButton = nullptr;
    QWidget* miniPanel = nullptr;
    QLabel* miniStatus = nullptr;
    QWidget* miniFill = nullptr;
    QPushButton *miniCancel = nullptr, *miniRestore = nullptr;
    // The title bar's icons: the reference (question mark) and Close (X).
    QToolButton *helpIcon = nullptr, *closeIcon = nullptr;
    ScriptReferencePanel* reference = nullptr;
    ScriptEditorContextMenu* contextMenu = nullptr;
    ScriptListBar* listBar = nullptr;
    ScriptInsertPanel* insertPanel = nullptr;
    IdleCubeWidget* cube = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Showing: the theme, the captions, then (deferred) the cube and the theme again.
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void Build();
    // The colours of the theme in force (the editor's full theme comes with its tools).
    void Recolor();
    void FormShow();
    // Where Tab walks: the reference when open, else the mini panel in mini mode, else
    // the whole editor (null).
    QWidget* ActiveTabRoot() const;
    void SetStatus(const QString& text, QRgb color);
    void ShowStatusColor();
    void ShowFill();
    void SetRunningLook(bool running);
    void CenterPicture();

    ScriptRunner& runner_;
    RunState& run_;
    Prompts& prompts_;
    QPointer<QWidget> mainWindow_;
    QPoint mainPos_;
    QPoint dragFrom_;
    QRect fullGeometry_;
    ScriptRunProgress progress_;
    std::unique_ptr<ScriptEditorTheme> theme_;
    KeyboardFocus* focus_ = nullptr;
    KeyRouter* keys_ = nullptr;
    QRgb statusColor_ = 0xFFAAAAAAu;  // as designed for the dark theme
    bool running_ = false;
    bool mini_ = false;
    bool placed_ = false;
    bool aside_ = false;
    bool composited_ = true;  // translucent corners; else opaque and cut to the panel
};

// The editor's default script.
QStringList DefaultEditorScript();
// The shorter script the full reset puts back.
QStringList ResetEditorScript();

} // namespace tq
