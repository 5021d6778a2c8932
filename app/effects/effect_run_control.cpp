#include "app/effects/effect_run_control.h"

#include "app/effects/parameter_panel.h"
#include "app/effects/pause_dialog.h"
#include "app/effects/preview_box.h"
#include "app/effects/preview_pane_box.h"
#include "app/shell/prompts.h"
#include "engine/effect_context.h"
#include "engine/effect_dispatch.h"
#include "engine/effect_run.h"
#include "workflow/effect_selection.h"
#include "workflow/run_state.h"
#include "workspace/work_pictures.h"

#include <QAction>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace tq {

EffectRunControl::EffectRunControl(QWidget* window, const WorkPictures& pictures, RunState& run,
                                   EffectSelection& selection, ParameterPanel& panel, PreviewBox& preview,
                                   Prompts& prompts)
    : QObject(window), window_(window), pictures_(pictures), run_(run), selection_(selection), panel_(panel),
      preview_(preview), prompts_(prompts) {
    previewTimer = new QTimer(this);
    previewTimer->setObjectName(QStringLiteral("previewTimer"));
    previewTimer->setSingleShot(true);
    previewTimer->setInterval(500);
}

void EffectRunControl::Wire() {
    connect(panel_.applyButton, &QPushButton::clicked, this, &EffectRunControl::Apply);
    connect(previewTimer, &QTimer::timeout, this, &EffectRunControl::PreviewTick);
    // Esc is not a window shortcut: a shortcut would take the key before the open panel
    // or tool (resize, crop, rotation) that closes on it. The window's own key handler
    // triggers this action for an Esc nothing else took.
    escAction = new QAction(window_);
    escAction->setObjectName(QStringLiteral("escAction"));
    connect(escAction, &QAction::triggered, this, [this] {
        if (run_.IsEffectRunning()) AskInterrupt();
    });
    window_->addAction(escAction);
}

bool EffectRunControl::EffectAvailable(int effect) { return FindEffectProc(effect) != nullptr; }

void EffectRunControl::ArmPreviewTimer() {
    if (!previewTimer->isActive()) previewTimer->start();
}

void EffectRunControl::PreviewTick() {
    // Nothing to preview.
    if (!pictures_.source) {
        previewTimer->stop();
        return;
    }
    // No preview while a thumb is held: tick again later.
    if (panel_.SliderHeld()) {
        previewTimer->start();
        return;
    }
    // The sliders into the selected effect's record and its history.
    previewTimer->stop();
    const int effect = selection_.selectedEffectNumber;
    if (selection_.params.Find(effect)) {
        panel_.StoreValues();
        panel_.RecordHistory();
    }
    const std::array<int, 5> v = panel_.Values();
    // An effect with no routine has no preview to run.
    if (effect >= 0 && EffectAvailable(effect)) ProcessEffect(effect, v[0], v[1], v[2], v[3], v[4], true);
}

void EffectRunControl::Apply() {
    panel_.HideContourWindow();
    const int effect = selection_.selectedEffectNumber;
    if (effect < 0) return;
    if (pictures_.result && !EffectAvailable(effect)) {
        prompts_.ShowMessage(QStringLiteral("This effect is not available yet."));
        return;
    }
    const std::array<int, 5> v = panel_.Values();
    ProcessEffect(effect, v[0], v[1], v[2], v[3], v[4], false);
}

void EffectRunControl::RequestPreview() {
    if (!pictures_.result || selection_.selectedEffectNumber == -1) return;
    ++run_.previewGeneration;
    ArmPreviewTimer();
}

void EffectRunControl::SourceChanged() {
    if (!pictures_.result || !pictures_.source) return;
    ++run_.previewGeneration;
    // The new picture's region at once; the preview follows.
    preview_.HidePercent();
    preview_.ShowRegion();
    ArmPreviewTimer();
}

void EffectRunControl::EffectChosen() {
    // A preview of the effect shown before is stale: its pictures are dropped.
    ++run_.previewGeneration;
    ShowStandingPicture();
    ArmPreviewTimer();
}

void EffectRunControl::ShowStandingPicture() {
    preview_.HidePercent();
    if (!pictures_.result) return;
    if (EffectAvailable(selection_.selectedEffectNumber)) preview_.ShowRegion();
    else preview_.ShowNothing();
}

void EffectRunControl::PauseClick() {
    if (run_.IsEffectRunning() && !run_.batchRunning.load()) AskInterrupt();
}

void EffectRunControl::AskInterrupt() {
    SetEffectPaused(true);
    // Paused work shows no progress in the preview pane; a resumed run shows it again
    // with its next report.
    preview_.HidePercent();
    PauseDialog* dialog = CreatePauseWindow(window_);
    auto now = [this]() -> qint64 {
        if (pauseClock) return pauseClock();
        static QElapsedTimer t = [] {
            QElapsedTimer e;
            e.start();
            return e;
        }();
        return t.elapsed();
    };
    int result = PauseDialog::Cancel;
    for (;;) {
        const qint64 shownAt = now();
        result = runPauseDialog ? runPauseDialog(dialog) : dialog->exec();
        if (result == PauseDialog::Yes) {
            // Save the picture as it stands, then ask again.
            if (saveCurrentImage) saveCurrentImage();
            continue;
        }
        // The Esc that opened the dialog must not close it at once.
        if (result == PauseDialog::Cancel && now() - shownAt < 500) continue;
        break;
    }
    delete dialog;
    if (result == PauseDialog::Abort && run_.IsEffectRunning()) run_.cancel = true;
    SetEffectPaused(false);
}

} // namespace tq
