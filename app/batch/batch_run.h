#pragma once
// One batch run on the window's pictures: each file of the list is loaded as the
// window's picture, treated with the chosen effect or the batch script, and its result
// written beside the source or into the chosen folder, under a name no file has yet.
// A failed load or treatment writes nothing; writing runs on a pool task while the next
// file loads. A cancel stops after the current file. The closing message counts the
// results written and names the files left without one.
#include "scripting/batch_report.h"
#include "scripting/batch_result_names.h"
#include "gfx/image.h"
#include "scripting/script_command.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <vector>

class QThreadPool;
class QTimer;
class QWidget;

namespace tq {

class BatchOverlay;
class ParameterPanel;
class PictureOpening;
class PictureStage;
class Prompts;
class ScriptRunner;
struct EffectOptions;
struct EffectSelection;
struct RunState;
struct VectorResultHooks;
struct WorkPictures;

class BatchRun : public QObject {
    Q_OBJECT
public:
    struct Parts {
        QWidget* window;
        WorkPictures& pictures;
        RunState& run;
        PictureStage& stage;
        PictureOpening& opening;
        ScriptRunner& scripts;
        EffectSelection& selection;
        ParameterPanel& params;
        EffectOptions& options;
        VectorResultHooks& vector;
        Prompts& prompts;
    };
    struct Setup {
        QStringList files;
        QString destDir;  // empty: each source's own folder
        bool scriptMode = false;
        std::vector<ScriptCommand> script;
    };

    BatchRun(QObject* parent, const Parts& parts);
    ~BatchRun() override;

    // Starts the run; false (with the message shown) while an effect or a script runs,
    // false without a message for an empty list or while a batch runs.
    bool Start(const Setup& setup);
    // The overlay's "Cancel batch": the run stops once the current file is written.
    void Cancel() { cancel_ = true; }
    bool Running() const { return running_; }

    BatchOverlay* overlay = nullptr;

signals:
    // The run began (the first file is loading).
    void started();
    // The run ended and its closing message was shown.
    void finished();

private:
    void StartCurrent();
    void Landed(const QString& fileName, bool installed);
    void Treat();
    void Treated(bool newResult, const QString& scriptError);
    void Save(const QString& sourcePath);
    void Next();
    void Finish();

    Parts p_;
    Setup setup_;
    BatchResultNames names_;
    BatchTally tally_;
    int index_ = 0;
    bool running_ = false;
    bool cancel_ = false;
    bool loading_ = false;
    bool finishing_ = false;
    int pendingSaves_ = 0;
    QTimer* effectWatch_ = nullptr;
    QThreadPool* savePool_ = nullptr;
    std::shared_ptr<const QImage> loaded_;  // the picture the load installed
};

} // namespace tq
