/*
 * Builds a fixed-size box around one button, passes its click on as selectClicked, and shows
 * itself for a single effect number.
 */
#include "app/effects/tile_tool_box.h"

#include "app/shell/theme.h"
#include "core/theme_colors.h"
#include "core/translation.h"

#include <QPushButton>

namespace tq {

TileToolBox::TileToolBox(QWidget* parent) : RoundedRect(parent, QStringLiteral("tileToolBox")) {
    cornerRadius = 15;
    SetFillColor(ToQColor(0xFF1E2A3C));
    // The button plus a 12 px margin all round: 12 + 208 + 12 = 232 and 12 + 40 + 12 = 64.
    setFixedSize(232, 64);
    selectButton = new QPushButton(Translate(QStringLiteral("Select tiles...")), this);
    selectButton->setObjectName(QStringLiteral("selectTruchetButton"));
    selectButton->setProperty(kStyleLookupProperty, QStringLiteral("mybuttonstyle"));
    selectButton->setGeometry(12, 12, 208, 40);
    connect(selectButton, &QPushButton::clicked, this, &TileToolBox::selectClicked);
    hide();
}

void TileToolBox::ShowFor(int effect) { setVisible(effect == 504); }

} // namespace tq
