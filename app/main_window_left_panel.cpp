// The category part of the left panel: scrolling to an opened category, the category
// icons that follow their captions' colours and the category arrows.
#include "app/main_window.h"

#include "app/shell/left_panel.h"
#include "app/shell/press_look.h"
#include "app/shell/window_widgets.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

namespace tq {

void MainWindow::WireSidePanelAids() {
    // The "Apply effect" button shows the pressed look.
    UsePressLook(Button1);
    connect(left_, &LeftPanel::painting, this, &MainWindow::TintCategoryIcons);
    left_->RepositionPictos();
    SyncExpanderArrows();
}

void MainWindow::ScrollLeftPanelToCategory(int category) {
    if (category < 0 || category >= 6 || !ExpanderOpen[size_t(category)]) return;
    left_->ScrollToLater(CategoryPills[size_t(category)],
                         [this, category] { return !Destroying() && ExpanderOpen[size_t(category)]; });
}

void MainWindow::TintCategoryIcons() {
    // Category icons: their header's text colour.
    for (int k = 0; k < 6; ++k) {
        QToolButton* b = CategoryButtons[size_t(k)];
        auto* caption = Expanders[size_t(k)]->findChild<QLabel*>(QStringLiteral("Expander%1Caption").arg(k + 1));
        if (!b || !caption) continue;
        const uint32_t c = caption->palette().color(QPalette::WindowText).rgba();
        if (b->property("iconColor").isValid() && b->property("iconColor").toUInt() == c) continue;
        b->setProperty("iconColor", c);
        SetIconColor(b, c);
    }
}

void MainWindow::SyncExpanderArrows() {
    for (int k = 0; k < 6; ++k) {
        auto* arrow = Expanders[size_t(k)]->findChild<QLabel*>(QStringLiteral("Expander%1Arrow").arg(k + 1));
        if (!arrow) continue;
        const QString want = ExpanderOpen[size_t(k)] ? QStringLiteral("\u25BE") : QStringLiteral("\u25B8");
        if (arrow->text() != want) arrow->setText(want);
    }
}

} // namespace tq
