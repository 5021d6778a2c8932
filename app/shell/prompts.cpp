/*
 * Puts questions, messages, file choices and web pages to the user, taking a hook's answer when
 * that function is set and otherwise opening a Qt dialog or the desktop's handler. The file and
 * folder dialogs built here run through ExecModal, so with only runModal set they are still fully
 * configured first. ConfirmOverwrite asks through AskYesNo, while ShowMessage and a failed
 * OpenAddress end in ShowPlainMessage, so they follow those hooks too.
 */
#include "app/shell/prompts.h"

#include "core/file_dialog_filter.h"
#include "core/translation.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QUrl>

namespace tq {

bool Prompts::AskYesNo(const QString& text) {
    if (askYesNo) return askYesNo(text);
    return QMessageBox::question(parent_, QStringLiteral("Tintoramique"), text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

bool Prompts::ConfirmOverwrite(const QString& fileName) {
    const QFileInfo file(fileName);
    if (!file.exists()) return true;
    // The name goes in after translation, because the lookup needs the English text with its %s
    // still in place. Only the last part of the path is shown: /tmp/cat.png appears as cat.png.
    const QString text =
        Translate(QStringLiteral("The file \"%s\" already exists. Replace it?")).replace(QStringLiteral("%s"), file.fileName());
    return AskYesNo(text);
}

void Prompts::ShowPlainMessage(const QString& shown) {
    if (messageBox) {
        messageBox(shown);
        return;
    }
    QMessageBox::information(parent_, QStringLiteral("Tintoramique"), shown);
}

void Prompts::ShowMessage(const QString& text) { ShowPlainMessage(Translate(text)); }

QString Prompts::OpenFile(const QString& title, const QString& filter, const QString& folder) {
    if (openFileDialog) return openFileDialog(title, filter);
    QFileDialog dialog(parent_, title, folder, QtFileDialogFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

QStringList Prompts::OpenFiles(const QString& title, const QString& filter, const QString& folder) {
    if (openFilesDialog) return openFilesDialog(title, filter);
    QFileDialog dialog(parent_, title, folder, QtFileDialogFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    // Needs no check for an empty selection, since an empty list already is the answer for a
    // cancelled dialog.
    if (ExecModal(dialog) != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

QString Prompts::SaveFile(const QString& title, const QString& fileName, const QString& filter,
                          const QString& defaultSuffix) {
    if (saveFileDialog) return saveFileDialog(title, fileName, filter);
    QFileDialog dialog(parent_, title, fileName, QtFileDialogFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!defaultSuffix.isEmpty()) dialog.setDefaultSuffix(defaultSuffix);
    // The window asks about an existing file itself, once.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

QString Prompts::ChooseFolder(const QString& title) {
    if (chooseFolderDialog) return chooseFolderDialog(title);
    QFileDialog dialog(parent_, title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

// The file dialogs compare this result with QDialog::Accepted, so a runModal hook must return that
// value for the selection to be read.
int Prompts::ExecModal(QDialog& dialog) { return runModal ? runModal(dialog) : dialog.exec(); }

bool Prompts::InputQuery(const QString& title, const QString& prompt, QString& text) {
    if (inputQuery) return inputQuery(title, prompt, text);
    bool ok = false;
    // The incoming text is the proposed answer. On cancel getText returns a null string, so the
    // earlier value is gone and only ok tells a cancelled input from an empty one.
    text = QInputDialog::getText(parent_, title, prompt, QLineEdit::Normal, text, &ok);
    return ok;
}

bool Prompts::OpenAddress(const QUrl& url) {
    const bool opened = openUrl ? openUrl(url) : QDesktopServices::openUrl(url);
    // Also reached when the openUrl hook returns false. The sentence is translated on its own and
    // the address appended afterwards, hence the plain message.
    if (!opened) {
        // The address to open by hand: a local page as its path.
        ShowPlainMessage(Translate(QStringLiteral("No web browser could be started to open this page:")) +
                         QLatin1Char('\n') + url.toDisplayString(QUrl::PreferLocalFile));
    }
    return opened;
}

} // namespace tq
