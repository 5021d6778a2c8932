// Printing from the window: the print button, the menu item and Ctrl+P open the
// print window over the canvas; it prints the result picture.
#include "app/main_window.h"

#include "app/print_window.h"
#include "core/translation.h"

#include <QToolButton>

namespace tq {

void TForm1::WirePrinting() {
    PrintWindow = new TPrintWindow(this);
    PrintWindow->hide();
    PrintWindow->move(290, 130);
    PrintWindow->Picture = [this] { return VUvImage; };
    PrintWindow->ReportError = [this](const QString& text) { ShowMessage(text); };
    if (QToolButton* button = MainBarButton(QStringLiteral("SpeedButton7"))) {
        button->setToolTip(Translate(QStringLiteral("Print")));
        connect(button, &QToolButton::clicked, this, &TForm1::SpeedButton7Click);
    }
}

void TForm1::SpeedButton7Click() {
    if (IsEffectRunning() || !VUvImage) return;
    if (PrintWindow->isVisible()) {
        PrintWindow->bnCancelClick();
        return;
    }
    PrintWindow->show();
    PrintWindow->raise();
    PrintWindow->InitPrintUI();
    PrintWindow->UpdatePreview();
}

void TForm1::PrintMIClick() {
    CloseMainMenu();
    SpeedButton7Click();
}

} // namespace tq
