#pragma once
// The tile box under the parameters (the Truchet tiles effect only): "Select tiles..."
// opens the tile-set selector.
#include "app/shell/rounded_rect.h"

class QPushButton;

namespace tq {

class TileToolBox : public RoundedRect {
    Q_OBJECT
public:
    explicit TileToolBox(QWidget* parent);
    // Shown for the Truchet tiles effect, hidden for every other.
    void ShowFor(int effect);

    QPushButton* selectButton = nullptr;  // selectTruchetButton

signals:
    void selectClicked();
};

} // namespace tq
