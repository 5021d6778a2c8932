/*
 * Each command runs in three steps: checks on the main thread, the picture made on a pool thread,
 * and a queued lambda that brings the outcome back to the main thread. The worker gets its input
 * by value and hands back either a picture or an error text; only the lambda changes the stage,
 * the history and the unsaved mark. BeginBackgroundWorker before the start is matched by
 * EndBackgroundWorker at the end of the lambda, on success and on failure alike.
 */
#include "app/effects/quick_picture_commands.h"

#include "app/canvas/picture_stage.h"
#include "app/effects/effect_run_control.h"
#include "app/shell/prompts.h"
#include "core/advanced_settings.h"
#include "engine/auto_enhance.h"
#include "engine/picture_copy.h"
#include "workflow/run_state.h"
#include "workspace/work_pictures.h"

#include <QAction>
#include <QApplication>
#include <QMetaObject>
#include <QPushButton>
#include <QThreadPool>
#include <QWidget>

#include <exception>

namespace tq {

namespace {

// Rethrows the stored exception to learn its type, so the pointer must not be null. what() is read
// as UTF-8; a thrown value of another type gets the fixed text.
QString ErrorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown exception");
    }
}

} // namespace

QuickPictureCommands::QuickPictureCommands(QWidget* window, WorkPictures& pictures, RunState& run, PictureStage& stage,
                                           EffectRunControl& runs, QPushButton& applyButton, Prompts& prompts)
    : QObject(window), window_(window), pictures_(pictures), run_(run), stage_(stage), runs_(runs),
      applyButton_(applyButton), prompts_(prompts) {}

void QuickPictureCommands::AddKeys() {
    QWidget* window = window_;
    auto* enhance = new QAction(window);
    enhance->setObjectName(QStringLiteral("autoEnhanceAction"));
    enhance->setShortcut(QKeySequence(Qt::Key_E));
    enhance->setShortcutContext(Qt::WindowShortcut);
    connect(enhance, &QAction::triggered, this, &QuickPictureCommands::AutoEnhance);
    // The shortcut works only once a widget carries the action; being the window's child is not
    // enough.
    window->addAction(enhance);
    auto* clear = new QAction(window);
    clear->setObjectName(QStringLiteral("clearCanvasAction"));
    clear->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    clear->setShortcutContext(Qt::WindowShortcut);
    connect(clear, &QAction::triggered, this, &QuickPictureCommands::BlankCanvas);
    window->addAction(clear);
}

void QuickPictureCommands::AutoEnhance() {
    if (!pictures_.source || !pictures_.result) {
        prompts_.ShowPlainMessage(QStringLiteral("no image loaded"));
        return;
    }
    if (run_.IsEffectRunning()) {
        prompts_.ShowPlainMessage(QStringLiteral("effect running"));
        return;
    }
    if (!enhanceIdle_) return;
    enhanceIdle_ = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    run_.BeginBackgroundWorker();
    // Captured by value, so the worker keeps this source even if pictures_ gets another one
    // meanwhile.
    const SharedPicture snapshot = pictures_.source;
    QThreadPool::globalInstance()->start([this, snapshot] {
        SharedPicture enhanced;
        QString failure;
        try {
            enhanced = AutoEnhanceImage(snapshot);
        } catch (...) {
            failure = ErrorText(std::current_exception());
        }
        // The window waits for counted jobs before it goes, so it is still there.
        QMetaObject::invokeMethod(this, [this, enhanced, failure] {
            if (enhanced && !run_.destroying.load()) {
                stage_.SetResult(enhanced);
                stage_.Redraw();
                if (pictures_.history) pictures_.SaveState();
                pictures_.unsavedChanges = true;
            }
            // Runs after a failure and during teardown too: override cursors stack, so each set
            // needs one restore. It precedes the message, which then appears with the normal
            // cursor.
            QApplication::restoreOverrideCursor();
            enhanceIdle_ = true;
            if (!failure.isEmpty() && !run_.destroying.load())
                prompts_.ShowPlainMessage(QStringLiteral("Auto-enhance failed: ") + failure);
            // Has to stay last: a close waits for this count, and the lines above still use the
            // window's parts.
            run_.EndBackgroundWorker();
        }, Qt::QueuedConnection);
    });
}

void QuickPictureCommands::BlankCanvas() {
    if (closeMenu) closeMenu();
    // Returns without a message, and for any counted background job, not just a running effect.
    if (!pictures_.source || run_.IsBackgroundWorkRunning()) return;
    // The question receives the proposed colour and may overwrite it through the reference; with
    // no question set, the proposal is used as it is.
    uint32_t colour = AdvCanvasColor;
    if (askCanvasColour && !askCanvasColour(colour)) return;
    const int w = pictures_.source->width(), h = pictures_.source->height();
    run_.BeginBackgroundWorker();
    applyButton_.setEnabled(false);
    QThreadPool::globalInstance()->start([this, w, h, colour] {
        SharedPicture canvas;
        QString failure;
        try {
            QImage surface = MakeSurface(w, h);
            // Turns a null surface into an exception, so it ends in the same error message as a
            // thrown one.
            if (surface.isNull()) throw std::bad_alloc();
            // fromRgba keeps the alpha byte, which the plain QColor(QRgb) constructor ignores:
            // 0x80FFFFFF fills with alpha 128.
            surface.fill(QColor::fromRgba(colour));
            canvas = MakeImage(surface);
        } catch (...) {
            failure = ErrorText(std::current_exception());
        }
        QMetaObject::invokeMethod(this, [this, canvas, failure] {
            applyButton_.setEnabled(true);
            if (canvas && !run_.destroying.load()) {
                stage_.SetResult(canvas);
                stage_.ShowOnCanvas();
                stage_.Redraw();
                if (pictures_.history) pictures_.SaveState();
                pictures_.unsavedChanges = true;
                runs_.RequestPreview();
            } else if (!failure.isEmpty() && !run_.destroying.load()) {
                prompts_.ShowPlainMessage(QStringLiteral("Clear the canvas failed: ") + failure);
            }
            run_.EndBackgroundWorker();
        }, Qt::QueuedConnection);
    });
}

} // namespace tq
