#pragma once
// Running the selected effect from the window: the live preview half a second after a
// change (an armed timer keeps its tick; while a thumb is held it ticks again later),
// "Apply effect" on the whole picture, and pausing a run: Esc or "Pause" pauses it and
// asks whether to interrupt, save the picture as it stands or resume.
#include <QObject>

#include <functional>

class QAction;
class QTimer;
class QWidget;

namespace tq {

class ParameterPanel;
class PauseDialog;
class PreviewBox;
class Prompts;
struct EffectSelection;
struct RunState;
struct WorkPictures;

class EffectRunControl : public QObject {
    Q_OBJECT
public:
    EffectRunControl(QWidget* window, const WorkPictures& pictures, RunState& run, EffectSelection& selection,
                     ParameterPanel& panel, PreviewBox& preview, Prompts& prompts);
    // The apply button, the timer's tick and the Esc action (once the panel is wired).
    void Wire();

    // Whether the engine has a routine for `effect` (others are listed but not built).
    static bool EffectAvailable(int effect);
    // Arms the live-preview timer; an armed timer keeps its next tick.
    void ArmPreviewTimer();
    // The timer's tick: the sliders go into the effect's record and its history, and
    // the preview runs.
    void PreviewTick();
    // "Apply effect".
    void Apply();
    // A switch or setting changed: the running preview is stale, a new one is armed.
    void RequestPreview();
    // The source picture changed: a running preview is stale, the pane shows the new
    // picture's region at once and a new preview is armed.
    void SourceChanged();
    // An effect was chosen (or chosen again): another effect's preview and its ring
    // leave the pane, which shows the picture as it stands (nothing for an effect that
    // is not built), and the chosen effect's preview is armed.
    void EffectChosen();
    // "Pause" or Esc while an effect runs (not in a batch).
    void PauseClick();
    // The pause dialog, asked until it is answered; "Interrupt" cancels the run.
    void AskInterrupt();

    QTimer* previewTimer = nullptr;
    QAction* escAction = nullptr;
    // The save flow "Save current image" runs (the window's picture saving); the run
    // stays paused meanwhile. Replaceable for tests: the pause dialog's modal showing
    // (returns its answer) and the dialog's clock (milliseconds).
    std::function<int(PauseDialog* dialog)> runPauseDialog;
    std::function<void()> saveCurrentImage;
    std::function<qint64()> pauseClock;

private:
    // The pane without any effect's preview: the picture's region, or nothing when the
    // selected effect has no routine; no progress shown.
    void ShowStandingPicture();

    QWidget* window_;
    const WorkPictures& pictures_;
    RunState& run_;
    EffectSelection& selection_;
    ParameterPanel& panel_;
    PreviewBox& preview_;
    Prompts& prompts_;
};

} // namespace tq
