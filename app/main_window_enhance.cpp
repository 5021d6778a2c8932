// Two one-shot commands that replace the result picture outside the effect lists:
// auto-enhance (an enhanced copy of the source) and the blank canvas. Both work on a
// pool thread counted among the window's background jobs, so a close waits for them.
#include "app/main_window.h"

#include "app/canvas/canvas_box.h"
#include "app/effects/preview_pane_box.h"
#include "core/advanced_settings.h"
#include "engine/auto_enhance.h"
#include "engine/picture_copy.h"
#include "workspace/image_history.h"

#include <QApplication>
#include <QPushButton>
#include <QMetaObject>
#include <QThreadPool>

#include <exception>

namespace tq {

namespace {

// Rethrows the stored exception so that the catch clauses can sort it by type: a std::exception
// gives its what() text read as UTF-8, anything else a fixed text. The pointer must not be null,
// which holds here because both callers pass std::current_exception() from inside a catch block.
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

void MainWindow::LabelEnhanceClick() {
    if (!pictures_.source || !pictures_.result) {
        prompts_.ShowPlainMessage(QStringLiteral("no image loaded"));
        return;
    }
    if (IsEffectRunning()) {
        prompts_.ShowPlainMessage(QStringLiteral("effect running"));
        return;
    }
    if (!LabelEnhanceEnabled) return;  // one enhancement at a time
    // Cleared before the job starts and set again when its result lands, whether the enhancement
    // worked or not, so a second click in between returns above.
    LabelEnhanceEnabled = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    BeginBackgroundWorker();
    // The worker reads this handle instead of pictures_.source, which belongs to the main thread
    // and may be replaced while the job runs.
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
            // On a failure `enhanced` is still null, so pictures, history and the unsaved flag
            // stay as they were; the cursor and the enabled flag below are restored either way.
            if (enhanced && !run_.destroying.load()) {
                SetCurrentImage(enhanced);
                RedrawCanvas();
                if (pictures_.history) pictures_.history->Save(pictures_.result, pictures_.source);
                pictures_.unsavedChanges = true;
            }
            QApplication::restoreOverrideCursor();
            LabelEnhanceEnabled = true;
            if (!failure.isEmpty() && !run_.destroying.load())
                prompts_.ShowPlainMessage(QStringLiteral("Auto-enhance failed: ") + failure);
            // Balances BeginBackgroundWorker on every path and comes last, because a closing
            // window waits for this count and the lines above still use its members.
            EndBackgroundWorker();
        }, Qt::QueuedConnection);
    });
}

void MainWindow::ClearCanvasClick() {
    CloseMainMenu();
    if (!pictures_.source || IsBackgroundWorkRunning()) return;
    uint32_t colour = AdvCanvasColor;
    // The default colour stands when no callback is set; a callback that returns false abandons
    // the command before anything has changed.
    if (AskCanvasColor && !AskCanvasColor(colour)) return;
    // The size is read here, on the main thread, so the worker needs nothing from pictures_.
    const int w = pictures_.source->width(), h = pictures_.source->height();
    BeginBackgroundWorker();
    Button1->setEnabled(false);
    QThreadPool::globalInstance()->start([this, w, h, colour] {
        SharedPicture canvas;
        QString failure;
        try {
            QImage surface = MakeSurface(w, h);
            // QImage reports a failed allocation as a null image and does not throw, so the
            // exception is raised by hand to reach the same failure message.
            if (surface.isNull()) throw std::bad_alloc();
            // fromRgba keeps the alpha byte of the colour, which the plain QColor(QRgb)
            // constructor would ignore.
            surface.fill(QColor::fromRgba(colour));
            canvas = MakeImage(surface);
        } catch (...) {
            failure = ErrorText(std::current_exception());
        }
        QMetaObject::invokeMethod(this, [this, canvas, failure] {
            Button1->setEnabled(true);
            if (canvas && !run_.destroying.load()) {
                SetCurrentImage(canvas);
                workspace_->canvas->SetPictures(pictures_.result, pictures_.source);
                RedrawCanvas();
                if (pictures_.history) pictures_.history->Save(pictures_.result, pictures_.source);
                pictures_.unsavedChanges = true;
                RequestEffectPreview();
            } else if (!failure.isEmpty() && !run_.destroying.load()) {
                prompts_.ShowPlainMessage(QStringLiteral("Clear the canvas failed: ") + failure);
            }
            EndBackgroundWorker();
        }, Qt::QueuedConnection);
    });
}

} // namespace tq
