/*
 * Drives one Vectorize run from the command line as a small state machine on a timer. Start either
 * loads the picture or marks the command refused, and Tick does the rest: it waits for a source
 * picture, starts the effect, waits for it to end and passes the outcome to quit as the exit code.
 * A refusal or an exception gives 1, the tick limit 2.
 */
#include "app/vectorize_command_line_run.h"

#include "app/canvas/picture_opening.h"
#include "app/canvas/picture_stage.h"
#include "app/main_window.h"
#include "core/debug_log.h"
#include "effects/vectorize/vectorize_dumps.h"
#include "engine/effect_run.h"
#include "vector/pending_vector_result.h"
#include "workflow/run_state.h"
#include "workspace/work_pictures.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace tq {

namespace {
constexpr int kVectorizeEffect = 505;
}

VectorizeCommandLineRun::VectorizeCommandLineRun(MainWindow& window, VectSvgCommand command)
    : QObject(&window), w_(window), command_(std::move(command)) {
    quit = [](int code) { QCoreApplication::exit(code); };
    exitNow = [](int code) { std::_Exit(code); };
    timer = new QTimer(this);
    timer->setInterval(kTickMs);
    connect(timer, &QTimer::timeout, this, &VectorizeCommandLineRun::Tick);
}

void VectorizeCommandLineRun::Start() {
    DebugLog(QStringLiteral("-vectsvg: ") + command_.input + QStringLiteral(" -> ") + command_.output);
    // The picture is never overwritten: such a command ends at the first tick, as a failure.
    if (VectSvgOutputNamesInput(command_)) {
        std::fprintf(stderr, "-vectsvg: the output names the input picture\n");
        state = -1;
    } else {
        w_.Opening().Load(command_.input);
        state = 0;
    }
    // Started for a refusal too, since quit is called from Tick; exit has no effect before the
    // event loop runs.
    timer->start();
}

void VectorizeCommandLineRun::Tick() {
    // Checked before the state, so a picture that never loads or a run that never ends stops here
    // too. With 200 ms ticks the 901st comes after about 180.2 s.
    if (++ticks >= tickLimit) {
        DebugLog(QStringLiteral("-vectsvg: no result in time"));
        timer->stop();
        exitNow(2);
        return;
    }
    RunState& run = w_.Runs();
    if (state < 0) {
        timer->stop();
        quit(1);
        return;
    }
    if (state == 0) {
        if (!w_.Pictures().source) return;
        state = 1;
        // Taken before the effect starts: a later change of the serial shows that a run has begun
        // since, which IsEffectRunning alone cannot tell from one not yet started.
        runSerial_ = run.runSerial.load();
        const auto& p = command_.params;
        // A ninth argument names the folder of Vectorize's developer dumps.
        if (!command_.dumpFolder.isEmpty()) SetVectorizeDumpFolder(command_.dumpFolder);
        ProcessEffect(kVectorizeEffect, p[0], p[1], p[2], p[3], p[4], false);
        return;
    }
    // The run has started and ended.
    if (run.IsEffectRunning() || run.runSerial.load() == runSerial_) return;
    timer->stop();
    int code = 0;
    try {
        if (command_.undoRedo) {
            w_.Stage().Undo();
            w_.Stage().Redo();
        }
        code = FinishVectSvg(TheVectorResult(), w_.Pictures().result, command_.output);
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("-vectsvg: ") + QString::fromUtf8(e.what()));
        code = 1;
    }
    quit(code);
}

} // namespace tq
