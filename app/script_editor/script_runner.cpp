/*
 * Takes a script request through checks, a background run and a commit. Start records the current
 * pictures and copies the panels' settings on the calling thread, then queues a task in which the
 * script engine runs against the window host. The task reaches this object only inside
 * Synchronize, and its outcome goes to Commit, which installs the result or restores the starting
 * picture. The running flags and the worker count are raised in Start and lowered in Commit, so
 * each started run has to reach Commit before another is accepted.
 */
#include "app/script_editor/script_runner.h"

#include "app/canvas/picture_stage.h"
#include "app/effects/progress_display.h"
#include "app/script_editor/window_script_host.h"
#include "core/picture_repository.h"
#include "engine/effect_context.h"
#include "gfx/main_thread.h"
#include "scripting/script_engine.h"
#include "scripting/script_parser.h"
#include "workflow/panel_choices.h"
#include "workflow/run_state.h"
#include "workspace/work_pictures.h"

#include <QPointer>
#include <QThreadPool>

#include <cmath>

namespace tq {

namespace {

const QString kBusy = QStringLiteral("Please wait for the current effect to finish.");
const QString kNoPicture = QStringLiteral("No image loaded");

// Makes a deep copy, so the run shares no pixels with the original; a missing or null picture
// gives a null image.
QImage Copy(const SharedPicture& picture) {
    return picture && !picture->isNull() ? picture->copy() : QImage();
}

} // namespace

// What a run hands to its commit.
struct ScriptRunner::Outcome {
    SharedPicture working, source;      // the pictures the run started from
    SharedPicture result, resultSource; // nil when the run failed
    QString error;
    bool forBatch = false;
    Finished finished;
};

ScriptRunner::ScriptRunner(QObject* parent, const Parts& parts)
    : QObject(parent), p_(parts),
      host_(std::make_shared<WindowScriptHost>(
          this, WindowScriptHost::Parts{parts.run, parts.stage, parts.options, parts.choices, parts.colours, parts.params})) {}

ScriptRunner::~ScriptRunner() = default;

// Reads the repository and the panel choices directly, so it is called before the worker starts.
ScriptContext ScriptRunner::BuildContext() const {
    ScriptContext context;
    if (const std::shared_ptr<PictureRepository> repository = Repository()) {
        context.CurrentFrameBitmap = Copy(repository->Frame.Get());
        // Null entries are left out, which shifts later ones: with entry 1 null, entry 2 becomes
        // index 1 in the context.
        for (int i = 0; i < repository->FrameList.Count(); ++i)
            if (const QImage frame = Copy(repository->FrameList.Bitmap(i)); !frame.isNull())
                context.FrameBitmaps.push_back(frame);
        for (int i = 0; i < repository->TextureList.Count(); ++i)
            if (const QImage texture = Copy(repository->TextureList.Bitmap(i)); !texture.isNull())
                context.TextureBitmaps.push_back(texture);
        context.BrushAtlas = repository->TemplateMatchingBrushes.Get();
    }
    // Halves round to the even number in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
    context.FrameMarginSize = int(std::nearbyint(p_.choices.frameSize));
    context.FrameMarginColor = p_.choices.frameColor;
    if (!p_.choices.textureBitmap.isNull()) context.CurrentTextureBitmap = p_.choices.textureBitmap.copy();
    context.TextureStrength = int(std::nearbyint(p_.choices.textureStrength));
    context.TextureScale = float(p_.choices.textureScale);
    return context;
}

void ScriptRunner::RunOnCurrentPicture(const QString& scriptText, StepShown step, FractionShown fraction,
                                       Finished finished) {
    if (!p_.pictures.HasBoth()) {
        finished(kNoPicture);
        return;
    }
    if (running_ || p_.run.IsEffectRunning() || p_.run.scriptRunning.load() || p_.run.batchRunning.load()) {
        finished(kBusy);
        return;
    }
    std::vector<ScriptCommand> commands;
    QStringList errors;
    QString text = scriptText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!ParseScript(text.split(u'\n'), commands, errors)) {
        // A failed parse that reports no error is answered as an empty script.
        finished(errors.isEmpty() ? QStringLiteral("Script is empty") : errors.front());
        return;
    }
    // Comes after all the checks, so a refused request leaves the view alone.
    p_.stage.FitAndCenter();
    Start(commands, false, std::move(step), std::move(fraction), std::move(finished));
}

void ScriptRunner::RunForBatch(const std::vector<ScriptCommand>& commands, Finished finished) {
    if (!p_.pictures.HasBoth()) {
        finished(kNoPicture);
        return;
    }
    // Tests only this runner's flag; testing batchRunning as well would refuse the batch's own
    // requests.
    if (running_) {
        finished(kBusy);
        return;
    }
    Start(commands, true, {}, {}, std::move(finished));
}

void ScriptRunner::Start(const std::vector<ScriptCommand>& commands, bool forBatch, StepShown step,
                         FractionShown fraction, Finished finished) {
    auto outcome = std::make_shared<Outcome>();
    // Holding these keeps the starting pictures alive for the run and lets Commit compare against
    // them and restore them.
    outcome->working = p_.pictures.result;
    outcome->source = p_.pictures.source;
    outcome->forBatch = forBatch;
    outcome->finished = std::move(finished);
    const ScriptContext context = BuildContext();

    // Set before the task is queued, so a second request is refused even while the worker has not
    // yet started.
    running_ = true;
    p_.run.scriptRunning = true;
    // Clears a cancel left by an earlier run, which would stop this one at its first check.
    p_.run.cancel = false;
    p_.run.BeginBackgroundWorker();
    // The running effects' progress reaches the editor's step progress.
    p_.progress.percentShown = std::move(fraction);

    const QPointer<ScriptRunner> self(this);
    // The task's own reference keeps the host alive until the engine has finished, even if the
    // runner goes first.
    const std::shared_ptr<WindowScriptHost> host = host_;
    QThreadPool::globalInstance()->start([self, host, commands, context, step, outcome] {
        ScriptEngine engine(host.get());
        if (step)
            engine.SetOnProgress([self, step](int index, int total, const QString& label) {
                Synchronize([&] {
                    if (self) step(index, total, label);
                });
            });
        engine.SetOnCancel([self] {
            // Waits on the worker, outside Synchronize, so a pause does not block the main thread.
            WaitWhilePaused();
            bool cancelled = true;
            // A runner that no longer exists counts as a cancel.
            Synchronize([&] { cancelled = !self || self->p_.run.cancel.load(); });
            return cancelled;
        });
        outcome->result = engine.Run(commands, outcome->source, outcome->working, context, outcome->error);
        if (outcome->result) outcome->resultSource = engine.ResultSourceImage();
        Synchronize([&] {
            if (self) self->Commit(*outcome);
        });
    });
}

void ScriptRunner::Commit(const Outcome& outcome) {
    // The flags drop before the answer is given, so the callback can start the next run at once.
    running_ = false;
    p_.run.scriptRunning = false;
    p_.progress.percentShown = nullptr;
    // While the window is being destroyed, neither the stage nor the callback is used.
    if (!p_.run.destroying.load()) {
        if (outcome.result) {
            // Worked out before SetSource, because afterwards the new source would be the current
            // one and no change would be seen.
            const bool sourceChanged = outcome.resultSource && outcome.resultSource != p_.pictures.source;
            p_.stage.SetResult(outcome.result);
            if (sourceChanged) p_.stage.SetSource(outcome.resultSource);
            if (!outcome.forBatch) {
                p_.stage.SaveSnapshot();
                p_.stage.FitAndCenter();
            }
            p_.stage.Redraw();
            if (sourceChanged) p_.stage.AnnounceSourceChange();
        } else if (p_.pictures.result != outcome.working) {
            // The run showed its working pictures: the picture it started from comes back.
            p_.stage.SetResult(outcome.working);
            p_.stage.FitAndCenter();
            p_.stage.Redraw();
        }
        if (outcome.finished) outcome.finished(outcome.error);
    }
    // Outside the test above, so the worker count also drops during a close, which waits for it.
    p_.run.EndBackgroundWorker();
}

} // namespace tq
