/*
 * Puts a frame around the result and the source on a pool thread and publishes both on the main
 * thread. Start captures the two pictures and marks the run state, FrameBoth does the drawing, and
 * the queued landing checks that the window still holds the captured pictures before it touches
 * the stage. Failures travel back as text in FramedPair, because exceptions must not leave the
 * pool task.
 */
#include "app/panels/frame_application.h"

#include "app/canvas/picture_stage.h"
#include "app/shell/prompts.h"
#include "core/debug_log.h"
#include "core/translation.h"
#include "engine/kept_pictures.h"
#include "workflow/picture_framing.h"
#include "workflow/run_state.h"
#include "workspace/work_pictures.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <mutex>

namespace tq {

namespace {

// Guards g_hook, which is set by the caller's thread and read on a pool thread.
std::mutex g_hookMutex;
std::function<void()> g_hook;

// Either both pictures are set and error is empty, or both are empty and error holds the reason.
struct FramedPair {
    SharedPicture result, source;
    QString error;
};

// The opening is found once and used for both pictures, which may differ in size; each gets the
// same margin and colour.
FramedPair FrameBoth(const SharedPicture& result, const SharedPicture& source, const QImage& frame, int margin,
                     uint32_t colour) {
    FramedPair out;
    try {
        const FrameOpening opening = DetectFrameOpening(frame);
        // The English text is also the key that the handler below passes to Translate.
        if (!opening.IsOpen()) throw FramingError("The selected frame has no transparent opening at its center.");
        DebugLog(QStringLiteral("Frame.Apply: rendering display"));
        out.result = FramePicture(result, frame, opening, margin, colour);
        DebugLog(QStringLiteral("Frame.Apply: rendering source"));
        out.source = FramePicture(source, frame, opening, margin, colour);
        // Where each earlier picture now lies inside its framed version.
        KeepPicture(out.result, QRect(margin + opening.left, margin + opening.top, result->width(), result->height()));
        // With a margin of 20 and an opening starting at 30, 25, the picture lies at 50, 45 in its
        // own unscaled size.
        KeepPicture(out.source, QRect(margin + opening.left, margin + opening.top, source->width(), source->height()));
    } catch (const FramingError& e) {
        // Starting afresh drops a result that was already framed when the source failed, so a half
        // pair never reaches the landing.
        out = FramedPair();
        out.error = Translate(QString::fromUtf8(e.what()));
    } catch (const std::bad_alloc&) {
        // This handler has to stand before the one for std::exception, which would otherwise catch
        // it as the base class.
        out = FramedPair();
        out.error = Translate(QStringLiteral("Not enough memory for the framed image."));
    } catch (const std::exception& e) {
        DebugLogException(QStringLiteral("Frame.Apply.Worker"), e);
        out = FramedPair();
        out.error = QString::fromUtf8(e.what());
    }
    return out;
}

} // namespace

void FrameApplication::SetJobHookForTesting(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_hook = std::move(hook);
}

FrameApplication::FrameApplication(QObject* parent, WorkPictures& pictures, RunState& run, PictureStage& stage,
                                   Prompts& prompts)
    : QObject(parent), pictures_(pictures), run_(run), stage_(stage), prompts_(prompts) {}

bool FrameApplication::Start(const QImage& frame, int margin, uint32_t colour) {
    if (run_.IsEffectRunning() || frame.isNull() || !pictures_.result || !pictures_.source) return false;
    // These handles keep the pictures alive for the job and later serve to tell whether the window
    // has moved on to others.
    const SharedPicture result = pictures_.result, source = pictures_.source;
    DebugLogFmt("Frame.Apply: captured frame=%dx%d image=%dx%d source=%dx%d margin=%d", frame.width(), frame.height(),
                result->width(), result->height(), source->width(), source->height(), margin);
    // The job holds its own image in the common pixel format, so it does not depend on the panel
    // that supplied the frame.
    const QImage ownFrame = frame.convertToFormat(kPixelFormat);
    // Both marks are set before the job is queued, and the end of the landing takes them back.
    run_.SetCurrentEffectNumber(kAddFrameOperation);
    run_.BeginBackgroundWorker();
    QPointer<FrameApplication> self(this);
    QThreadPool::globalInstance()->start([self, result, source, ownFrame, margin, colour] {
        {
            // Copied under the lock but called outside it, so a hook that blocks does not hold up
            // SetJobHookForTesting.
            std::function<void()> hook;
            {
                std::lock_guard<std::mutex> lock(g_hookMutex);
                hook = g_hook;
            }
            if (hook) hook();
        }
        FramedPair framed = FrameBoth(result, source, ownFrame, margin, colour);
        DebugLog(QStringLiteral("Frame.Apply: waiting to publish"));
        // The landing runs on the main thread; it is dropped with the window.
        QMetaObject::invokeMethod(
            qApp,
            [self, result, source, framed = std::move(framed)] {
                // The QPointer is read only here on the main thread, before any reference held by
                // the object is used.
                if (!self) return;
                FrameApplication& me = *self;
                if (me.run_.destroying.load()) return;
                if (framed.result && framed.source) {
                    // Only onto the pictures it framed.
                    if (me.pictures_.result == result && me.pictures_.source == source) {
                        DebugLog(QStringLiteral("Frame.Apply: publishing"));
                        // Result and source are both in place before the snapshot, so a single
                        // undo step takes the whole frame away.
                        me.stage_.SetResult(framed.result);
                        me.stage_.SetSource(framed.source);
                        me.stage_.SaveSnapshot();
                        me.stage_.FitAndCenter();
                        me.stage_.Redraw();
                        me.stage_.AnnounceSourceChange();
                        DebugLog(QStringLiteral("Frame.Apply: complete"));
                    }
                } else if (!framed.error.isEmpty()) {
                    me.prompts_.ShowPlainMessage(Translate(QStringLiteral("Could not apply the frame.")) +
                                                 QStringLiteral(" ") + framed.error);
                }
                // Cleared only while it is still this operation's number, so another operation's
                // number is left alone.
                if (me.run_.currentEffectNumber.load() == kAddFrameOperation) me.run_.SetCurrentEffectNumber(-1);
                me.run_.EndBackgroundWorker();
            },
            Qt::QueuedConnection);
    });
    return true;
}

} // namespace tq
