// The pressed look of the window frame, and the edge strips' resize drags.
#include "app/main_window.h"

#include <QMouseEvent>
#include <QTimer>

namespace tq {

void MainWindow::WireFramePress() {
    ProgramBarRect->installEventFilter(this);
    MainFormRect->installEventFilter(this);
    // The edge strips resize like the corner grips when a pointer reaches them (their
    // hit testing is off, so in practice the grips and the platform frame do it).
    for (RoundedRect* strip : {TopRect, BottomRect, LeftRect, RightRect}) strip->installEventFilter(this);
}

bool MainWindow::HandleFramePressEvent(QObject* watched, QEvent* event) {
    if (watched != ProgramBarRect && watched != MainFormRect) return false;
    const bool title = watched == ProgramBarRect;
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return false;
    // Only the rectangle itself: a press a control on it left unhandled is no press on the frame.
    auto* me = static_cast<QMouseEvent*>(event);
    if (type != QEvent::MouseButtonRelease && static_cast<QWidget*>(watched)->childAt(me->position().toPoint()))
        return false;
    if (type == QEvent::MouseButtonPress) {
        if (title) ProgramBarRectMouseDown(me->button());
        else MainFormRectMouseDown(me->button());
    } else if (type == QEvent::MouseButtonRelease) {
        FrameMouseUp();
    } else if (title) {
        ProgramBarRectDblClick();
    }
    return true;
}

void MainWindow::ProgramBarRectMouseDown(Qt::MouseButton button) {
    if (button != Qt::LeftButton || isMaximized()) return;
    SetFrameColorPressed(true);
    MoveWinTimer->start();
}

void MainWindow::MainFormRectMouseDown(Qt::MouseButton button) {
    SetFrameColorPressed(true);
    if (button == Qt::LeftButton) MoveWinTimer->start();
}

void MainWindow::FrameMouseUp() {
    SetFrameColorPressed(false);
    ProgramBarRect->setCursor(Qt::ArrowCursor);
    MainFormRect->setCursor(Qt::ArrowCursor);
    MoveWinTimer->stop();
}

void MainWindow::ProgramBarRectDblClick() { MoveWinTimer->stop(); }

} // namespace tq
