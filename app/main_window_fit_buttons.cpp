// The captions of the window's fixed buttons are fitted to their buttons after the
// language changes.
#include "app/main_window.h"
#include "app/shell/ui_translation.h"

namespace tq {

// Looks the buttons up by object name and returns those that exist, in table order. A name without
// a widget is left out, so the list holds no null and FitButtonTexts can use its entries
// unchecked.
std::vector<QWidget*> MainWindow::FitButtonList() const {
    static const char* const kButtons[] = {"defaultImageButton", "manualBrushButton",          "TestBrushButton",
                                           "ResetBrushesButton", "SelectLUTButton",  "SelectPaletteRefButton",
                                           "Button1",            "cancelDonationButton", "cancelUpdateButton",
                                           "CancelTextButton",   "ApplyTextButton",  "bnCancel",
                                           "bnPrint"};
    std::vector<QWidget*> found;
    for (const char* name : kButtons)
        if (auto* w = findChild<QWidget*>(QString::fromLatin1(name))) found.push_back(w);
    return found;
}

void MainWindow::FitButtonTexts() {
    for (QWidget* w : FitButtonList()) {
        // FitButtonCaption takes over the fitting when it is set; FitControl is the fallback.
        if (FitButtonCaption) FitButtonCaption(w);
        else FitControl(w);
    }
}

} // namespace tq
