#pragma once
// Saving the result picture (format chooser, save dialog, overwrite question, the
// write itself with the resolution setting; SVG for a vector result) and copying it to
// the clipboard. The save dialog starts in the opened file's folder, or in the folder
// last saved to once the window has saved.
#include <QObject>
#include <QString>

class QWidget;

namespace tq {

class Prompts;
struct EffectOptions;
struct VectorResultHooks;
struct WorkPictures;

class PictureSaving : public QObject {
    Q_OBJECT
public:
    PictureSaving(QWidget* window, WorkPictures& pictures, const EffectOptions& options,
                  const VectorResultHooks& vector, Prompts& prompts);

    // Chooser, dialog, overwrite question and write; nothing without a result picture.
    // Errors are shown, never raised.
    void Save();
    // The format chooser: false when cancelled; else the chosen row's extension (with
    // its dot) and untranslated description. `extension` preselects a row.
    bool AskFormat(bool vectorAvailable, QString& extension, QString& description);
    // The result picture to the clipboard.
    void Copy();

signals:
    void saved();

private:
    QWidget* window_;
    WorkPictures& pictures_;
    const EffectOptions& options_;
    const VectorResultHooks& vector_;
    Prompts& prompts_;
    QString lastSaveFolder_;  // the folder of the last save; the next one starts there
};

} // namespace tq
