// The side-panel host of the main window and the resize panel it shows.
#include "app/main_window.h"

#include "app/dialogs/resize_panel.h"
#include "app/panels/side_panel_host.h"
#include "app/shell/press_look.h"
#include "app/shell/theme.h"

#include <QPushButton>

namespace tq {

// Builds the side-panel host before any resize request, because opening asks it whether a panel is
// already showing. The resize panel works through callbacks: confirming hands width and height to
// geometry_, cancelling asks the host to close.
void MainWindow::WirePanelCommands() { sidePanels_ = new SidePanelHost(this); }

// ---------------------------------------------------------------------------------
// Resize

void MainWindow::Label6Click() {
    if (IsEffectRunning()) return;
    ShowResizeFrame();
}

void MainWindow::ShowResizeFrame() {
    // With no source picture there is no size to start from, and an open panel blocks a second
    // one.
    if (!pictures_.source || sidePanels_->IsOpen()) return;
    auto* panel = new ResizePanel(this);
    panel->SetInitialSize(pictures_.source->width(), pictures_.source->height());
    panel->OnConfirm = [this](ResizePanel*, int w, int h) { geometry_->Resize(w, h); };
    panel->OnCancel = [this](ResizePanel*) { CloseResizeFrame(); };
    MacThemeControls(panel, IsLightTheme());
    sidePanels_->Show(panel);
    UsePressLook(panel->OKButton);
    UsePressLook(panel->CancelButton);
    panel->FocusPercentBox();
}

void MainWindow::CloseResizeFrame() { sidePanels_->CloseLater(); }

} // namespace tq
