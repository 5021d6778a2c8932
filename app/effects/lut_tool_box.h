#pragma once
// The LUT box under the parameters (the LUTs effect only): "Select LUT..." opens the
// LUT selector.
#include "app/shell/rounded_rect.h"

class QPushButton;

namespace tq {

class LutToolBox : public RoundedRect {
    Q_OBJECT
public:
    explicit LutToolBox(QWidget* parent);
    // Shown for the LUTs effect, hidden for every other.
    void ShowFor(int effect);

    QPushButton* selectButton = nullptr;  // selectLutButton

signals:
    void selectClicked();
};

} // namespace tq
