// Printing from the window: the print button, the menu item and Ctrl+P open the
// print window over the canvas; it prints the result picture.
#include "app/main_window.h"

#include "app/dialogs/print_window.h"
#include "core/translation.h"

#include <QToolButton>

namespace tq {

void MainWindow::WirePrinting() {
    printWindow = new PrintWindow(this);
    printWindow->hide();
    printWindow->move(290, 130);
    printWindow->Picture = [this] { return pictures_.result; };
    printWindow->ReportError = [this](const QString& text) { ShowMessage(text); };
    connect(mainBar_->printButton, &QToolButton::clicked, this, &MainWindow::SpeedButton7Click);
}

void MainWindow::SpeedButton7Click() {
    if (IsEffectRunning() || !pictures_.result) return;
    printWindow->Toggle();
}

void MainWindow::PrintMIClick() {
    CloseMainMenu();
    SpeedButton7Click();
}

} // namespace tq
