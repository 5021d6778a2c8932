/*
 * Loads and saves effect parameters as files, from the dialogs down to the table in the shared
 * selection. LoadClick and SaveClick dim the panel's icons, ask for a name and pass it to Load and
 * Save. Load fills the table and then refreshes the panel from it; Save goes the other way, from
 * sliders to table to file.
 */
#include "app/effects/parameter_files.h"

#include "app/effects/effect_chooser.h"
#include "app/effects/param_icon_fader.h"
#include "app/effects/parameter_panel.h"
#include "app/shell/prompts.h"
#include "core/translation.h"
#include "workflow/effect_selection.h"
#include "workflow/parameter_file.h"

#include <QFileInfo>

#include <exception>

namespace tq {

namespace {

QString ParameterFileFilter() {
    return Translate(QStringLiteral("Tintoramique parameters")) + QStringLiteral(" (*.tqk)|*.tqk|") +
           Translate(QStringLiteral("All files")) + QStringLiteral(" (*.*)|*.*");
}

// A name typed without an extension gets ".tqk", so that the load dialog lists it.
QString WithParameterFileExtension(const QString& fileName) {
    // An empty name stays empty, which SaveClick takes as cancelled. "a" and "a." both become
    // "a.tqk", while "a.txt" is kept.
    if (fileName.isEmpty() || !QFileInfo(fileName).suffix().isEmpty()) return fileName;
    return fileName.endsWith(QLatin1Char('.')) ? fileName + QStringLiteral("tqk") : fileName + QStringLiteral(".tqk");
}

} // namespace

ParameterFiles::ParameterFiles(QWidget* window, EffectSelection& selection, ParameterPanel& panel,
                               EffectChooser& chooser, Prompts& prompts)
    : QObject(window), selection_(selection), panel_(panel), chooser_(chooser), prompts_(prompts) {}

void ParameterFiles::LoadClick() {
    panel_.iconFader->Dim();
    const QString fileName = prompts_.OpenFile(Translate(QStringLiteral("Load Parameters")), ParameterFileFilter());
    if (!fileName.isEmpty()) Load(fileName);
}

void ParameterFiles::SaveClick() {
    panel_.iconFader->Dim();
    const QString title = Translate(QStringLiteral("Save Parameters"));
    const QString filter = ParameterFileFilter();
    const QString fileName =
        WithParameterFileExtension(prompts_.SaveFile(title, QString(), filter, QStringLiteral("tqk")));
    // The question comes after the extension is added, so it concerns the very name that is
    // written.
    if (fileName.isEmpty() || !prompts_.ConfirmOverwrite(fileName)) return;
    try {
        Save(fileName);
    } catch (const std::exception& e) {
        prompts_.ShowPlainMessage(Translate(QStringLiteral("Error saving parameters: ")) + QString::fromUtf8(e.what()));
        return;
    }
    prompts_.ShowMessage(QStringLiteral("Parameters saved successfully!"));
}

void ParameterFiles::Load(const QString& fileName) {
    const ParameterLoadResult result = LoadParameterFile(fileName, selection_.params);
    if (result.kind == ParameterLoadResult::Missing) return;
    if (!result.message.isEmpty()) prompts_.ShowPlainMessage(result.message);
    if (result.kind == ParameterLoadResult::Refused) return;
    // Select runs before the selected number is read below, so the record shown is that of the
    // effect selected by then. A negative number leaves the selection alone.
    if (result.selectEffect >= 0) chooser_.Select(result.selectEffect);
    // The panel shows the selected effect's record as loaded.
    if (!selection_.params.Find(selection_.selectedEffectNumber)) return;
    panel_.ShowLoadedRecord(selection_.selectedEffectNumber);
    if (loaded) loaded();
}

void ParameterFiles::Save(const QString& fileName) {
    // Without this the file would get the record's stored values, not the sliders' present ones.
    panel_.StoreValues();
    SaveParameterFile(fileName, selection_.params);
}

} // namespace tq
