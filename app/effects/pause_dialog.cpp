/*
 * Stacks three choices on a card and closes it with the clicked button's result code.
 * CreatePauseWindow hands the card back already built, so the caller only has to show it and act
 * on the code.
 */
#include "app/effects/pause_dialog.h"

#include "app/shell/theme.h"
#include "core/translation.h"

#include <QPushButton>

namespace tq {

void PauseDialog::Build() {
    InitWindow(Translate(QStringLiteral("Processing paused")), 300);
    struct Choice {
        const char* caption;
        int result;
    };
    const Choice choices[3] = {{"Interrupt processing", Abort}, {"Save current image", Yes},
                               {"Resume processing", Cancel}};
    // The tops fall at 64, 114 and 164; y ends at 214, so FinishLayout receives 222.
    int y = 64;
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(Translate(QString::fromLatin1(choices[i].caption)), FBack);
        b->setObjectName(QStringLiteral("PauseButton%1").arg(i + 1));
        b->setGeometry(24, y, 252, 34);
        b->setCursor(Qt::PointingHandCursor);
        const bool isDefault = choices[i].result == Abort;
        b->setDefault(isDefault);
        // With this off, focusing another button does not take Enter away from the interrupt
        // button.
        b->setAutoDefault(isDefault);
        b->setProperty(kStyleLookupProperty,
                       isDefault ? QStringLiteral("primarybuttonstyle") : QStringLiteral("mybuttonstyle"));
        // Copied for the lambda, since the array is gone once Build returns.
        const int result = choices[i].result;
        connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
        Buttons[i] = b;
        y += 50;
    }
    FinishLayout(y + 8);
}

PauseDialog* CreatePauseWindow(QWidget* owner) {
    auto* form = new PauseDialog(owner);
    form->Build();
    return form;
}

} // namespace tq
