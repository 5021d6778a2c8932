/*
 * Takes a list of files through loading, treatment and saving, one file at a time, as a chain of
 * callbacks. StartCurrent asks for a load, Landed receives its end, Treat starts the effect or the
 * script, Treated records a miss or saves, and Next goes on to the following file or to Finish. An
 * effect's end is found by a timer and a script's end comes by callback, and both lead to Treated.
 * Writes run behind this chain on a pool of one thread. They are counted in pendingSaves_, and the
 * run closes only when that count is zero.
 */
#include "app/batch/batch_run.h"

#include "app/batch/batch_overlay.h"
#include "app/canvas/picture_opening.h"
#include "app/canvas/picture_stage.h"
#include "app/effects/parameter_panel.h"
#include "app/script_editor/script_runner.h"
#include "app/shell/prompts.h"
#include "core/advanced_settings.h"
#include "core/translation.h"
#include "engine/effect_run.h"
#include "workflow/effect_catalogue.h"
#include "workflow/effect_options.h"
#include "workflow/effect_selection.h"
#include "workflow/run_state.h"
#include "workspace/picture_files.h"
#include "workspace/vector_result_hooks.h"
#include "workspace/work_pictures.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>

#include <functional>

namespace tq {

BatchRun::BatchRun(QObject* parent, const Parts& parts) : QObject(parent), p_(parts) {
    overlay = new BatchOverlay(p_.window);
    savePool_ = new QThreadPool(this);
    savePool_->setMaxThreadCount(1);  // one file at a time, in order
    connect(overlay->cancelButton, &QPushButton::clicked, this, &BatchRun::Cancel);
    connect(&p_.opening, &PictureOpening::landed, this, &BatchRun::Landed);
    // The effect's end is watched on the main thread. An effect ends the running state
    // with its last progress, which may arrive before its result is installed: the run
    // is over once its worker has ended too.
    effectWatch_ = new QTimer(this);
    effectWatch_->setInterval(50);
    connect(effectWatch_, &QTimer::timeout, this, [this] {
        if (p_.run.IsEffectRunning() || ActiveEffectWorkers() > 0) return;
        effectWatch_->stop();
        // The effect hands back no success value here, so a result that exists and is not the
        // loaded picture counts as new.
        Treated(p_.pictures.result && p_.pictures.result != loaded_, QString());
    });
}

BatchRun::~BatchRun() = default;

bool BatchRun::Start(const Setup& setup) {
    if (running_ || setup.files.isEmpty()) return false;
    if (p_.run.IsEffectRunning() || p_.run.scriptRunning.load()) {
        p_.prompts.ShowMessage(QStringLiteral("Please wait for the current effect to finish."));
        return false;
    }
    setup_ = setup;
    names_.Clear();
    tally_.Clear();
    index_ = 0;
    cancel_ = false;
    finishing_ = false;
    running_ = true;
    // From here on BatchPanel::Open returns at once, until Finish clears the flag.
    p_.run.batchRunning = true;
    emit started();
    overlay->ShowOver(BatchProgressText(1, int(setup_.files.size())));
    StartCurrent();
    return true;
}

void BatchRun::StartCurrent() {
    loading_ = true;
    p_.opening.Load(setup_.files[index_]);
}

void BatchRun::Landed(const QString& fileName, bool installed) {
    // The signal comes from the window's shared opening, so a landing counts only while a load is
    // awaited and the name is that of the current file.
    if (!running_ || !loading_ || fileName != setup_.files[index_]) return;
    loading_ = false;
    if (!installed) {
        tally_.Missed(fileName, BatchMiss::LoadFailed);
        Next();
        return;
    }
    Treat();
}

void BatchRun::Treat() {
    // Kept for the comparison when the effect ends. Holding the pointer also keeps the old picture
    // alive, so a new one cannot appear at the same address.
    loaded_ = p_.pictures.result;
    if (setup_.scriptMode && !setup_.script.empty()) {
        const QPointer<BatchRun> self(this);
        p_.scripts.RunForBatch(setup_.script, [self](const QString& error) {
            if (self) self->Treated(error.isEmpty(), error);
        });
        return;
    }
    const std::array<int, 5> values = p_.params.Values();
    ProcessEffect(p_.selection.selectedEffectNumber, values[0], values[1], values[2], values[3], values[4], false);
    // The watch takes an idle state for the effect's end, so it starts only after the effect has
    // been requested.
    effectWatch_->start();
}

void BatchRun::Treated(bool newResult, const QString& scriptError) {
    // Finish empties the file list, so a report that comes after it must not reach the index
    // below.
    if (!running_) return;
    const QString source = setup_.files[index_];
    if (!scriptError.isEmpty()) {
        tally_.Missed(source, BatchMiss::ScriptFailed, scriptError);
    } else if (!newResult) {
        tally_.Missed(source, BatchMiss::TreatmentFailed);
    } else {
        Save(source);
        p_.stage.SaveSnapshot();
        p_.stage.Redraw();
    }
    Next();
}

void BatchRun::Save(const QString& sourcePath) {
    const SharedPicture result = p_.pictures.result;
    const bool vector = p_.vector.BelongsTo(result) && p_.vector.saveSvg;
    const EffectParams params = LastEffectParams();
    const QString suffix = EffectSuffix(LastEffectNumber(), params);
    const QString path = names_.Unique(BatchOutputPath(sourcePath, setup_.destDir, suffix, AdvBatchFormat, vector));
    // The file is written on a task of the run's own pool while the next file loads: the
    // picture is shared, the vector result copied now (its SVG text is made on the
    // task). Not on the global pool: a write that starts there when the window's
    // repaint makes room would keep that room for itself.
    std::function<void()> write;
    if (vector && p_.vector.saveSvgJob) {
        write = p_.vector.saveSvgJob(path, p_.options.svgAntiAlias);
    } else if (vector) {
        // With no job to hand over, the vector file is written right here. It is tallied at once
        // and leaves pendingSaves_ alone.
        try {
            p_.vector.saveSvg(path, p_.options.svgAntiAlias);
            tally_.Written();
        } catch (const std::exception& e) {
            tally_.Missed(sourcePath, BatchMiss::SaveFailed, QString::fromUtf8(e.what()));
        }
        return;
    } else {
        // Copied now, so a change of the settings during the write does not affect this file.
        const int quality = AdvJpegQuality, dpi = AdvDpi;
        write = [result, path, quality, dpi] { EncodeImageToFile(result, path, quality, dpi); };
    }
    ++pendingSaves_;
    p_.run.BeginBackgroundWorker();
    const QPointer<BatchRun> self(this);
    savePool_->start([self, write, path, sourcePath] {
        QString error;
        try {
            write();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
            // An empty error means success further down, so a failure without a text is given the
            // path.
            if (error.isEmpty()) error = path;
        } catch (...) {
            error = path;  // nothing may leave a pool task
        }
        // The task itself leaves the tally and pendingSaves_ alone. Both are updated by this
        // function, queued to the application object's thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, sourcePath, error] {
                if (!self) return;
                BatchRun& me = *self;
                if (error.isEmpty())
                    me.tally_.Written();
                else
                    me.tally_.Missed(sourcePath, BatchMiss::SaveFailed, error);
                --me.pendingSaves_;
                me.p_.run.EndBackgroundWorker();
                // If Finish was reached with writes still open, it only set finishing_ and
                // returned. The last write to end calls it again.
                if (me.finishing_ && me.pendingSaves_ == 0) me.Finish();
            },
            Qt::QueuedConnection);
    });
}

void BatchRun::Next() {
    // With 3 files, index_ goes from 2 to 3 after the last one and the run ends. A cancel ends it
    // before index_ moves.
    if (cancel_ || ++index_ >= setup_.files.size()) {
        Finish();
        return;
    }
    overlay->SetText(BatchProgressText(index_ + 1, int(setup_.files.size())));
    StartCurrent();
}

void BatchRun::Finish() {
    // The closing message waits for the last writes.
    finishing_ = true;
    if (pendingSaves_ > 0) return;
    finishing_ = false;
    running_ = false;
    loading_ = false;
    effectWatch_->stop();
    p_.run.batchRunning = false;
    overlay->hide();
    // Taken before the list is cleared, because the closing message needs the number of files.
    const int count = int(setup_.files.size());
    setup_.files.clear();
    if (!p_.run.destroying.load()) p_.prompts.ShowPlainMessage(tally_.ClosingMessage(count));
    emit finished();
}

} // namespace tq
