// The entry points of label scrolling. Over-long texts are fitted rather than scrolled,
// so no label ever scrolls: each set-up clears what a scrolling set would hold and fits
// its labels instead; each teardown finds nothing to stop and says so in the debug log.
#include "app/shell/main_menu.h"
#include "app/main_window.h"
#include "app/shell/ui_translation.h"
#include "core/debug_log.h"

#include <QLabel>

namespace tq {

void MainWindow::TeardownMenuMarquee() { DebugLog(QStringLiteral("  TeardownMenuMarquee: 0 states")); }

void MainWindow::TeardownUILabelMarquee() { DebugLog(QStringLiteral("  TeardownUILabelMarquee: 0 states")); }

void MainWindow::TeardownExpanderMarquee() {}

void MainWindow::TeardownCoffeeBtnMarquee() {
    DebugLog(QStringLiteral("  TeardownCoffeeBtnMarquee: Timer= Clip= Label= OrigText="));
}

void MainWindow::SetupMenuMarquee() {
    TeardownMenuMarquee();
    if (FMainMenu)
        for (QLabel* item : FMainMenu->Items()) FitControl(item);
}

// The slider names.
void MainWindow::SetupUILabelMarquee() {
    TeardownUILabelMarquee();
    for (QLabel* label : ParamLabels) FitControl(label);
}

// The category captions.
void MainWindow::SetupExpanderMarquee() {
    TeardownExpanderMarquee();
    for (int k = 0; k < 6; ++k)
        if (auto* caption = findChild<QLabel*>(QStringLiteral("Expander%1Caption").arg(k + 1))) FitControl(caption);
}

} // namespace tq
