// The full-screen view of the result picture, opened by a double click on the canvas.
#include "app/main_window.h"

#include "app/canvas/canvas_box.h"
#include "app/dialogs/full_screen_view.h"

#include <QEventLoop>
#include <QScreen>

#include <cmath>

namespace tq {

void MainWindow::WireFullScreenView() {
    SkPaintBox1->FullScreenRequested = [this] { ShowFullScreenView(); };
}

void MainWindow::ShowFullScreenView() {
    if (!pictures_.result) return;
    FullScreenView view(pictures_.result, this);
    // It covers the whole display that shows this window.
    const QScreen* display = screen();
    const QRectF bounds = display ? QRectF(display->geometry()) : QRectF(0, 0, 1024, 768);
    view.setGeometry(int(std::lround(bounds.left())), int(std::lround(bounds.top())), int(std::lround(bounds.width())),
                     int(std::lround(bounds.height())));
    view.setWindowModality(Qt::ApplicationModal);
    if (RunFullScreen) {
        RunFullScreen(view);
        return;
    }
    QEventLoop loop;
    connect(&view, &FullScreenView::Closed, &loop, &QEventLoop::quit);
    view.show();
    view.setFocus();
    loop.exec();
}

} // namespace tq
