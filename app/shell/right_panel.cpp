#include "app/shell/right_panel.h"

#include "app/shell/scroll_cues.h"
#include "app/shell/theme.h"
#include "app/shell/window_widgets.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace tq {

RightPanel::RightPanel(QWidget* parent) : RoundedRect(parent, QStringLiteral("rightPanelRect")) {
    setFixedWidth(250);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 10, 0, 5);
    scroll = MakePanelScroll(this, QStringLiteral("rightPanelScroll"), QStringLiteral("rightPanelContent"), content);
    outer->addWidget(scroll);
    column_ = new QVBoxLayout(content);
    // No margin under the last box: at the smallest window size the parameter panel
    // ends just above the column's bottom edge.
    column_->setContentsMargins(9, 0, 9, 0);
    column_->setSpacing(8);
    // The cues sit on the plate, which does not scroll with the content.
    cues_ = new ScrollCues(scroll, this, QStringLiteral("rightPanel"));
}

void RightPanel::AddBox(QWidget* box) { column_->addWidget(box); }

void RightPanel::AddStretch() { column_->addStretch(1); }

} // namespace tq
