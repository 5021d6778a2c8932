// The full-screen view of the result picture, opened by a double click on the canvas.
#include "app/main_window.h"

#include "app/canvas/canvas_box.h"
#include "app/dialogs/full_screen_view.h"

#include <QEventLoop>
#include <QScreen>

#include <cmath>

namespace tq {

void MainWindow::WireFullScreenView() {
    SkPaintBox1->FullScreenRequested = [this] {
        if (pictures_.result) ShowFullScreenView(pictures_.result, this, RunFullScreen);
    };
}

} // namespace tq
