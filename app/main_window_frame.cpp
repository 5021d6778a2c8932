// The main window's size changes, the placement of the main bar's right end and the
// window's own event filter.
#include "app/main_window.h"

#include "app/gallery/gallery_strip.h"

#include "app/canvas/canvas_box.h"
#include "app/shell/main_bar.h"
#include "app/shell/window_frame.h"
#include "core/theme_colors.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

namespace tq {

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    frame_->Relayout();
    mainBar_->LayOutRightCluster(isMinimized() || isMaximized());
}

void MainWindow::RefitAfterResize() {
    // With a picture: fit, centre and place the divider; then size and repaint.
    if (workspace_->canvas) workspace_->canvas->RefitAfterResize();
    gallery_->Reposition();
}

void MainWindow::LayoutWindowButtons() {
    mainBar_->LayOutRightCluster(isMinimized() || isMaximized());
    frame_->LayOutWindowButtons();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    // The split-view bar follows the canvas, which repaints on every split change.
    if (workspace_ && watched == workspace_->canvas && t == QEvent::Paint)
        mainBar_->SyncSplitBar(workspace_->canvas->View().SplitView());
    if (auto* r = qobject_cast<RoundedRect*>(watched)) {
        // Category pills: hover colour and a click opens or closes the category.
        for (int k = 0; k < 6; ++k) {
            if (CategoryPills[k] != r) continue;
            if (t == QEvent::Enter) r->SetFillColor(ToQColor(ThemeColor(0xFF2D3B51)));
            else if (t == QEvent::Leave) r->SetFillColor(ToQColor(ThemeColor(0xFF1E2A3C)));
            else if (t == QEvent::MouseButtonRelease) SetExpanderOpen(k, !ExpanderOpen[k]);
            return false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tq
