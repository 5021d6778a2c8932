/*
 * Keeps a small drifting cube over the script text while the editor is shown and idle. Hide and
 * Show events of the editor's window set a flag that Start consults; Start arms the timer, and its
 * ticks advance the model, place the widget and request a repaint. An error box can be wrapped so
 * that the cube stops before the message opens.
 */
#include "app/script_editor/idle_cube_widget.h"

#include "core/debug_log.h"

#include <QDateTime>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace tq {

// `text` must already sit in its editor window: the filter goes on the top-level window found
// here, while eventFilter compares against the current one.
IdleCubeWidget::IdleCubeWidget(QWidget* text, std::function<bool()> busy) : QWidget(text), busy_(std::move(busy)) {
    DebugLog(QStringLiteral("SE.InitializeCubePreview: enter"));
    setObjectName(QStringLiteral("scriptCube"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(0, 0, IdleCubeModel::kBoxSide, IdleCubeModel::kBoxSide);
    hide();
    timer = new QTimer(this);
    timer->setInterval(IdleCubeModel::kIntervalMs);
    connect(timer, &QTimer::timeout, this, &IdleCubeWidget::Tick);
    // The editor's window going and coming: closing blocks the cube until the next show.
    window()->installEventFilter(this);
    DebugLog(QStringLiteral("SE.InitializeCubePreview: done (ready=True)"));
}

bool IdleCubeWidget::Running() const { return timer->isActive(); }

void IdleCubeWidget::Start() {
    DebugLog(QStringLiteral("SE.StartCubeAnimation: enter (ready=True)"));
    // closing_ begins true, so a start before the window's first Show event is refused. An empty
    // busy_ counts as idle.
    if (!IdleCubeModel::MayStart(true, closing_, busy_ && busy_())) return;
    model_.ResetTiming();
    show();
    raise();
    update();
    timer->start();
    DebugLog(QStringLiteral("SE.StartCubeAnimation: timer enabled, paintbox visible"));
}

void IdleCubeWidget::Stop() {
    timer->stop();
    hide();
}

void IdleCubeWidget::Tick() {
    if (closing_) return;
    // The timer keeps running while the window is inactive, which is how the cube comes back
    // without another Start.
    if (!window()->isActiveWindow()) {
        model_.ResetTiming();
        if (isVisible()) hide();
        return;
    }
    if (!isVisible()) show();
    // Epoch milliseconds exceed 32 bits, so the cast keeps the low part, which wraps about every
    // 49.7 days; it serves for differences between ticks, not as a date.
    model_.Tick(uint32_t(QDateTime::currentMSecsSinceEpoch()));
    const QWidget* text = parentWidget();
    move(model_.Position(text->width(), text->height()).toPoint());
    update();
}

void IdleCubeWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    model_.Paint(painter, QRectF(rect()), 1.0);
}

bool IdleCubeWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window()) {
        if (event->type() == QEvent::Hide) {
            closing_ = true;
            Stop();
        } else if (event->type() == QEvent::Show) {
            // The editor's show starts the cube in its deferred step.
            closing_ = false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

ErrorBox StoppingCubeFirst(IdleCubeWidget& cube, ErrorBox box) {
    // The QPointer lets the returned box outlive the cube: once the widget is destroyed the stop
    // is skipped and `box` still runs.
    return [cube = QPointer<IdleCubeWidget>(&cube), box = std::move(box)](const QString& className,
                                                                           const QString& message) {
        if (cube) cube->Stop();
        if (box) box(className, message);
    };
}

} // namespace tq
