// The parameter panel's load and save icons: the window asks for the file name and
// shows the outcome; reading and writing are the parameter file library's.
#include "app/main_window.h"

#include "app/effects/param_icon_fader.h"
#include "core/translation.h"
#include "workflow/parameter_file.h"

#include <QFileDialog>
#include <QLabel>
#include <QSlider>

#include <exception>

namespace tq {

namespace {

// Carries slider settings between the window and parameter files through the shared
// selection_.params. Saving copies the sliders into the selected effect's record, then writes the
// whole set. Loading fills that set, may select another effect, and only then refreshes labels and
// sliders from the selected record.
QString ParameterFileFilter() {
    return Translate(QStringLiteral("Tintoramique parameters")) + QStringLiteral(" (*.tqk);;") +
           Translate(QStringLiteral("All files")) + QStringLiteral(" (*)");
}

} // namespace

void MainWindow::SkSvg44Click() {
    FParamIconFader->Dim();
    const QString title = Translate(QStringLiteral("Load Parameters"));
    const QString filter = ParameterFileFilter();
    const QString fileName =
        prompts_.OpenFile(title, filter);
    if (!fileName.isEmpty()) LoadParameters(fileName);
}

void MainWindow::SkSvg45Click() {
    FParamIconFader->Dim();
    const QString title = Translate(QStringLiteral("Save Parameters"));
    const QString filter = ParameterFileFilter();
    // The name is taken as typed: no extension is added.
    const QString fileName =
        prompts_.saveFileDialog ? prompts_.saveFileDialog(title, QString(), filter)
                       : QFileDialog::getSaveFileName(this, title, QString(), filter, nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
    // A cancelled dialog gives an empty name. The Qt dialog's own overwrite question is switched
    // off, so this one must be asked before writing.
    if (fileName.isEmpty() || !prompts_.ConfirmOverwrite(fileName)) return;
    try {
        SaveParameters(fileName);
    } catch (const std::exception& e) {
        prompts_.ShowPlainMessage(Translate(QStringLiteral("Error saving parameters: ")) + QString::fromUtf8(e.what()));
        return;
    }
    ShowMessage(QStringLiteral("Parameters saved successfully!"));
}

void MainWindow::LoadParameters(const QString& fileName) {
    const ParameterLoadResult result = LoadParameterFile(fileName, selection_.params);
    if (result.kind == ParameterLoadResult::Missing) return;
    // The message is shown before the refusal check, so a refused file can still give its reason.
    if (!result.message.isEmpty()) prompts_.ShowPlainMessage(result.message);
    if (result.kind == ParameterLoadResult::Refused) return;
    // Selecting must precede the lookup below, which goes by the selected number; a negative
    // number keeps the current effect.
    if (result.selectEffect >= 0) SelectEffectByNumber(result.selectEffect);
    // The panel shows the selected effect's record as loaded.
    const Parameters* rec = selection_.params.Find(selection_.selectedEffectNumber);
    if (!rec) return;
    for (int k = 1; k <= kParamSlotCount; ++k) {
        const size_t s = size_t(k - 1);
        ParamLabels[s]->setText(rec->HasSlider(k) ? Translate(rec->Name(k)) : QString());
        TrackBars[s]->setEnabled(rec->HasSlider(k));
        TrackBars[s]->setValue(rec->Value(k));
        // Read back from the slider, which clamps: a stored 120 on a 0 to 100 slider shows 100.
        ParamPercentLabels[s]->setText(QString::number(TrackBars[s]->value()));
    }
    SetupUILabelMarquee();
    // Armed explicitly, since a slider set to the value it already has emits no change signal.
    ArmPreviewTimer();
}

void MainWindow::SaveParameters(const QString& fileName) {
    // Without a record for the selected effect, the set is written as it stands.
    if (Parameters* rec = selection_.params.Find(selection_.selectedEffectNumber))
        for (int k = 1; k <= kParamSlotCount; ++k) rec->SetValue(k, TrackBars[size_t(k - 1)]->value());
    SaveParameterFile(fileName, selection_.params);
}

} // namespace tq
