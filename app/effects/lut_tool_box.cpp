/*
 * A small box with one button, whose click it passes on as selectClicked; it stays hidden until
 * ShowFor gets effect 404.
 */
#include "app/effects/lut_tool_box.h"

#include "app/shell/theme.h"
#include "core/theme_colors.h"
#include "core/translation.h"

#include <QPushButton>

namespace tq {

LutToolBox::LutToolBox(QWidget* parent) : RoundedRect(parent, QStringLiteral("lutToolBox")) {
    cornerRadius = 15;
    SetFillColor(ToQColor(0xFF1E2A3C));
    setFixedSize(232, 64);
    selectButton = new QPushButton(Translate(QStringLiteral("Select LUT...")), this);
    selectButton->setObjectName(QStringLiteral("selectLutButton"));
    selectButton->setProperty(kStyleLookupProperty, QStringLiteral("mybuttonstyle"));
    // Leaves a margin of 12 on each side: 232 - 24 = 208 wide, 64 - 24 = 40 high.
    selectButton->setGeometry(12, 12, 208, 40);
    connect(selectButton, &QPushButton::clicked, this, &LutToolBox::selectClicked);
    hide();
}

void LutToolBox::ShowFor(int effect) { setVisible(effect == 404); }

} // namespace tq
