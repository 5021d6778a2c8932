#pragma once
// Runs scripts on the window's pictures: on the current picture when the editor asks,
// and on a batch picture for the batch. A run is a task of the global pool counted as
// background work (a close waits for it); its progress, the engine's calls on the
// window and the commit are handed to the main thread, which the worker waits for.
// Every request gets exactly one answer, on the main thread: the error text, empty
// on success.
#include "scripting/script_command.h"
#include "scripting/script_context.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace tq {

class ColourChoices;
class ParameterPanel;
class PictureStage;
class ProgressDisplay;
class WindowScriptHost;
struct EffectOptions;
struct PanelChoices;
struct RunState;
struct WorkPictures;

class ScriptRunner : public QObject {
    Q_OBJECT
public:
    struct Parts {
        WorkPictures& pictures;
        RunState& run;
        PictureStage& stage;
        EffectOptions& options;
        PanelChoices& choices;
        ColourChoices& colours;
        ParameterPanel& params;
        ProgressDisplay& progress;
    };
    // The answer to a run request: empty on success, else why it failed or was refused.
    using Finished = std::function<void(const QString& error)>;
    // Before each command: its step (from 1), the step count and its label.
    using StepShown = std::function<void(int step, int total, const QString& label)>;
    // Within a step, the running effect's percentage.
    using FractionShown = std::function<void(int percent)>;

    ScriptRunner(QObject* parent, const Parts& parts);
    ~ScriptRunner() override;

    // Parses `scriptText` and runs it on the current picture. Refused without both
    // pictures ("No image loaded") and while an effect, a script or a batch runs
    // ("Please wait for the current effect to finish."); a text that does not parse is
    // answered with its first error. On success the result (and a new source) become
    // the window's, with one history state; on failure or cancel the pictures and the
    // history stay as they were.
    void RunOnCurrentPicture(const QString& scriptText, StepShown step, FractionShown fraction, Finished finished);
    // Runs `commands` on the batch's picture just loaded; the batch records the history
    // when it saves. Refused without both pictures.
    void RunForBatch(const std::vector<ScriptCommand>& commands, Finished finished);

    bool Running() const { return running_; }
    // The frames, textures and brush sheet the panels offer, copied for one run.
    ScriptContext BuildContext() const;

private:
    struct Outcome;
    void Commit(const Outcome& outcome);
    void Start(const std::vector<ScriptCommand>& commands, bool forBatch, StepShown step, FractionShown fraction,
               Finished finished);

    Parts p_;
    std::shared_ptr<WindowScriptHost> host_;
    bool running_ = false;
};

} // namespace tq
