#pragma once
// The "Processing paused" dialog shown while a running effect is paused.
#include "app/shell/dialog_card.h"

class QPushButton;

namespace tq {

class PauseDialog : public DialogCard {
    Q_OBJECT
public:
    // The answers (modal results).
    enum Answer { Abort = 3, Yes = 6, Cancel = 2 };

    explicit PauseDialog(QWidget* owner) : DialogCard(owner) {}
    void Build();
    // The three buttons in their order: interrupt, save current image, resume.
    QPushButton* Buttons[3] = {nullptr, nullptr, nullptr};
};

// Creates the pause dialog owned by `owner` and builds it; does not show it.
PauseDialog* CreatePauseWindow(QWidget* owner);

} // namespace tq
