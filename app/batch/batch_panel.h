#pragma once
// The batch panel over the main window: the list of pictures (files, folders, drops),
// the destination (beside each source or one folder), an optional script instead of
// the current effect, and Start, which hands over to the batch run. Refused while an
// effect or a script runs.
#include "scripting/script_command.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace tq {

class BatchRun;
class Prompts;
struct EffectSelection;
struct RunState;
class ParameterPanel;
class PictureOpening;

class BatchPanel : public QWidget {
public:
    struct Parts {
        BatchRun& batch;
        RunState& run;
        Prompts& prompts;
        PictureOpening& opening;
        EffectSelection& selection;
        ParameterPanel& params;
    };
    BatchPanel(QWidget* window, const Parts& parts);

    // Opens the panel with an empty list (the destination from the settings).
    void Open();
    // Files and folders to add (as chosen, dropped or given by a test).
    void AddSources(const QStringList& paths);
    void RemoveSelected();
    void ClearList();
    // Reads a script file for the batch; on errors the batch keeps the current effect.
    void LoadScript(const QString& path);
    // Takes the embedded script at `index` of the list for the batch, as LoadScript.
    void ChooseEmbeddedScript(int index);
    // Checks the destination and starts the batch; false when it did not start.
    bool StartBatch();
    void CloseWithoutRunning();

    const QStringList& Files() const { return files_; }
    bool ScriptMode() const { return scriptMode_; }

    // The dialogs (tests replace them): several picture files; a folder, starting at `start`.
    std::function<QStringList()> chooseFiles;
    std::function<QString(const QString& title, const QString& start)> chooseFolder;

    QLabel* message = nullptr;
    QPushButton *addFilesButton = nullptr, *addFolderButton = nullptr, *clearButton = nullptr,
                *removeButton = nullptr, *chooseButton = nullptr, *cancelButton = nullptr, *startButton = nullptr,
                *loadScriptButton = nullptr, *closeBox = nullptr;
    QCheckBox* subfolders = nullptr;
    // The example scripts built into the program, in the archive's order.
    QComboBox* embeddedScripts = nullptr;
    QLabel* count = nullptr;
    QListWidget* list = nullptr;
    QRadioButton *besideRadio = nullptr, *toFolderRadio = nullptr;
    QLineEdit* destination = nullptr;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Build();
    void LoadEmbeddedScripts();
    // The instruction or the chosen script, its font fitted to the label.
    void SetMessage(const QString& text);
    // Parses `lines` for the batch: on success script mode with the label naming `name`,
    // else the first error shown, script mode off.
    void TakeScript(const QStringList& lines, const QString& readError, const QString& name);
    void ShowCount();
    QString CurrentSuffix() const;

    Parts p_;
    QStringList files_;
    bool scriptMode_ = false;
    std::vector<ScriptCommand> script_;
    QStringList embeddedTexts_;  // at the indexes of the list's entries
};

} // namespace tq
