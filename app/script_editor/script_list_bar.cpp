/*
 * Connects three things: the list of named scripts, the combo box that shows it and the editor's
 * text. A combo index is used unchanged as an index into the script list, so the combo is rebuilt
 * after the list is filled or imported into. Picking an entry and importing both end in LoadEntry,
 * reached through the combo's index change. The remembered file path is set by a successful save
 * and dropped by a load, and it decides where the next save dialog starts.
 */
#include "app/script_editor/script_list_bar.h"

#include "app/shell/prompts.h"
#include "core/debug_log.h"
#include "core/settings.h"
#include "core/theme_colors.h"
#include "core/translation.h"
#include "scripting/script_examples_saving.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalBlocker>

namespace tq {

namespace {

constexpr QRgb kGrey = 0xFFAAAAAAu, kRed = 0xFFFF6666u;

// The editor's text as lines; an empty text has none.
QStringList TextLines(const QPlainTextEdit& text) {
    // Splitting an empty string would give one empty line, hence the test; "a\n" still gives two
    // lines, "a" and "".
    const QString all = text.toPlainText();
    return all.isEmpty() ? QStringList() : all.split(u'\n');
}

} // namespace

ScriptListBar::ScriptListBar(QWidget* parent, const Parts& parts) : QWidget(parent), p_(parts) {
    setObjectName(QStringLiteral("scriptListBar"));
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("scriptListLabel"));
    label->setGeometry(15, 12, 95, 22);
    combo = new QComboBox(this);
    combo->setObjectName(QStringLiteral("scriptList"));
    combo->setGeometry(102, 10, 477, 26);
    combo->setCursor(Qt::PointingHandCursor);
    Retranslate();
    Recolor();

    DebugLog(QStringLiteral("SE.FormCreate: LoadEmbeddedScripts (pre)"));
    list_.LoadEmbedded();
    DebugLog(QStringLiteral("SE.FormCreate: RebuildScriptCombo"));
    RebuildCombo();
    connect(combo, &QComboBox::currentIndexChanged, this, &ScriptListBar::LoadEntry);
}

void ScriptListBar::Retranslate() { label->setText(Translate(QStringLiteral("Script"))); }

// The style sheet holds a fixed colour, so this has to run again after a theme switch.
void ScriptListBar::Recolor() {
    label->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(ThemeTextColor(0xFFAAAAAAu)).name()));
}

void ScriptListBar::RebuildCombo() {
    // Adding the first item to an empty combo selects it; unblocked, that signal would load the
    // first script over the editor's text.
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (const ScriptEntry& entry : list_.Entries()) combo->addItem(entry.Name);
    // With nothing selected, picking any entry, even the first, is a change and so emits the
    // signal.
    combo->setCurrentIndex(-1);
}

void ScriptListBar::LoadEntry(int index) {
    if ((p_.running && p_.running()) || index < 0 || index >= list_.Count()) return;
    const ScriptEntry& entry = list_.Entries()[size_t(index)];
    QString text = entry.Text;
    // The pairs go first: "a\r\nb" becomes "a\nb", while replacing lone returns first would make
    // "a\n\nb".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    p_.text.setPlainText(text);
    p_.text.moveCursor(QTextCursor::Start);
    // The next save then starts in the settings folder, not at the file of the script just
    // replaced.
    currentFile_.clear();
    Status(Translate(QStringLiteral("Loaded:")) + u' ' + entry.Name, kGrey);
}

void ScriptListBar::Import() {
    if (p_.running && p_.running()) return;
    const QString filter = Translate(QStringLiteral("Tintoramique scripts")) + QStringLiteral(" (*.tqs)|*.tqs|") +
                           Translate(QStringLiteral("ZIP archives")) + QStringLiteral(" (*.zip)|*.zip|") +
                           Translate(QStringLiteral("Text files")) + QStringLiteral(" (*.txt)|*.txt|") +
                           Translate(QStringLiteral("All files")) + QStringLiteral("|*.*");
    const QStringList files = p_.prompts.OpenFiles(Translate(QStringLiteral("Load script(s)")), filter, SettingsFolder());
    if (files.isEmpty()) return;
    const ScriptImportResult result = list_.Import(files);
    RebuildCombo();
    if (result.Added < 1 || result.First < 0) {
        Status(ScriptImportStatus(result), kRed);
        return;
    }
    combo->setCurrentIndex(result.First);  // loads it
    // Comes after the load, whose own "Loaded:" status it replaces.
    Status(ScriptImportStatus(result), kGrey);
}

void ScriptListBar::Save() {
    const QString filter = Translate(QStringLiteral("Tintoramique scripts")) + QStringLiteral(" (*.tqs)|*.tqs|") +
                           Translate(QStringLiteral("Text files")) + QStringLiteral(" (*.txt)|*.txt");
    QString proposed = currentFile_;
    if (proposed.isEmpty()) {
        const QString folder = SettingsFolder();
        // Creates the folder if needed, so that the dialog can open in it.
        QDir().mkpath(folder);
        proposed = folder;
    }
    const QString path =
        p_.prompts.SaveFile(Translate(QStringLiteral("Save Script")), proposed, filter, QStringLiteral("tqs"));
    // An empty path ends the save with no status message.
    if (path.isEmpty() || !p_.prompts.ConfirmOverwrite(path)) return;
    QString error;
    const bool saved = SaveScriptFile(path, TextLines(p_.text), &error);
    // A failed save keeps the earlier proposal.
    if (saved) currentFile_ = path;
    // A failure shows in red; a success keeps the status colour.
    Status(ScriptSaveStatus(saved, path, error), saved ? 0u : kRed);
}

} // namespace tq
