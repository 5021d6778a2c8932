#pragma once
// The questions and messages the window puts to the user: Yes/No questions, message
// boxes, file dialogs, modal dialogs, a one-line input and web pages. Each goes through
// a hook when one is set (tests answer them there) and to the platform otherwise.
#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QUrl;
class QWidget;

namespace tq {

class Prompts {
public:
    // `parent` owns the platform's boxes and dialogs.
    explicit Prompts(QWidget* parent) : parent_(parent) {}

    // The hooks.
    std::function<bool(const QString& text)> askYesNo;  // true for Yes
    std::function<void(const QString& text)> messageBox;
    // Title and filter ("description|*.a;*.b|...") -> the chosen file, empty when
    // cancelled.
    std::function<QString(const QString& title, const QString& filter)> openFileDialog;
    // The same for several existing files (empty when cancelled).
    std::function<QStringList(const QString& title, const QString& filter)> openFilesDialog;
    // Title, proposed path and filter ("description|*.ext") -> the chosen path.
    std::function<QString(const QString& title, const QString& fileName, const QString& filter)> saveFileDialog;
    // Title -> the chosen folder, empty when cancelled.
    std::function<QString(const QString& title)> chooseFolderDialog;
    // Runs a code-built modal dialog and gives its result.
    std::function<int(QDialog& dialog)> runModal;
    // Title, prompt, text (in and out) -> false when cancelled.
    std::function<bool(const QString& title, const QString& prompt, QString& text)> inputQuery;
    // Opens an address in the default browser or application; false when none could be
    // started.
    std::function<bool(const QUrl& url)> openUrl;

    bool AskYesNo(const QString& text);
    // True when `fileName` does not exist or the user lets it be replaced.
    bool ConfirmOverwrite(const QString& fileName);
    // A text already in the user's language.
    void ShowPlainMessage(const QString& shown);
    // An English text, translated.
    void ShowMessage(const QString& text);
    // The open dialog for one existing file; `filter` as "description|*.a;*.b|...",
    // converted for Qt's dialog. Empty when cancelled. Without the hook the dialog runs
    // through ExecModal.
    // `folder` (when not empty) is where the platform's dialog starts.
    QString OpenFile(const QString& title, const QString& filter, const QString& folder = QString());
    QStringList OpenFiles(const QString& title, const QString& filter, const QString& folder = QString());
    // The save dialog, starting at `fileName` (a bare name starts in the current
    // folder); `filter` as above. Without the hook the dialog runs through ExecModal,
    // adds `defaultSuffix` (no dot; none when empty) to a name typed without one and
    // asks nothing about an existing file. Empty when cancelled.
    QString SaveFile(const QString& title, const QString& fileName, const QString& filter,
                     const QString& defaultSuffix = QString());
    // The platform's folder dialog with no initial folder; empty when cancelled.
    // Without the hook the dialog runs through ExecModal.
    QString ChooseFolder(const QString& title);
    int ExecModal(QDialog& dialog);
    bool InputQuery(const QString& title, const QString& prompt, QString& text);
    // Opens `url`; when no browser or application could be started, a message says so
    // and gives the address. False then.
    bool OpenAddress(const QUrl& url);

private:
    QWidget* parent_;
};

} // namespace tq
