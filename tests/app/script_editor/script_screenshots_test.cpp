// Screenshots of the script editor (idle, mini, errors), the batch panel and the batch
// overlay in both themes, for review. Only run on request (TM_SHOT_OUT names the
// folder); skipped otherwise.
#include "app/batch/batch_overlay.h"
#include "app/batch/batch_panel.h"
#include "app/batch/batch_run.h"
#include "app/script_editor/script_editor_window.h"
#include "engine/effect_context.h"
#include "script_editor_shots.h"
#include "scripting/batch_report.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace tq {
namespace {

class ScriptScreenshots : public testing::ScriptEditorShots {
protected:
    void SetUp() override {
        ScriptEditorShots::SetUp();
        if (IsSkipped()) return;
        OpenCoffee();
    }
    void Save(QWidget& widget, const QString& name) {
        Settle();
        ASSERT_TRUE(widget.grab().toImage().save(File(name)));
    }
};

TEST_P(ScriptScreenshots, EditorAndBatch) {
    ScriptEditorWindow& editor = form->ScriptEditor();
    editor.ShowEditor();
    Save(editor, "script_editor_idle");
    editor.script->setPlainText("SAVE\nEFFECT Nothing 1 2 3 4 5");
    editor.Run();
    Save(editor, "script_editor_errors");
    editor.hide();

    form->Commands().RunMenuItem("BatchMI");
    form->BatchSetup().AddSources({QStringLiteral(TM_TESTDATA_DIR "/photos")});
    WaitForPictureLoad();
    form->BatchSetup().raise();
    Save(*form, "batch_panel");
    form->BatchSetup().CloseWithoutRunning();

    form->Batch().overlay->ShowOver(BatchProgressText(3, 5));
    Save(*form, "batch_overlay");
    form->Batch().overlay->hide();
}

// Mini mode needs a run: a script that waits in its first step on the main thread.
TEST_P(ScriptScreenshots, EditorMini) {
    ScriptEditorWindow& editor = form->ScriptEditor();
    editor.ShowEditor();
    editor.script->setPlainText("SWAP\nSWAP\nSWAP\nSWAP");
    // Paused, the run waits after its first step is shown.
    SetEffectPaused(true);
    editor.Run();
    ASSERT_TRUE(editor.MiniMode());
    for (int k = 0; k < 20; ++k) QCoreApplication::processEvents();
    editor.UpdateProgress(3, 4, "Swap source ↔ result");
    editor.UpdateStepFraction(50);
    Save(editor, "script_editor_mini");
    editor.miniRestore->click();
    Save(editor, "script_editor_running");
    SetEffectPaused(false);
    ServeUntil([&] { return !editor.Running(); });
}

INSTANTIATE_TEST_SUITE_P(Themes, ScriptScreenshots, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Light" : "Dark"; });

} // namespace
} // namespace tq
