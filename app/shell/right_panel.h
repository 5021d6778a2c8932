#pragma once
// The right column of the window (RightPanelRect): a scrolling column of boxes (the
// preview, the parameters, the tool boxes), 232 wide, with its scroll cues.
#include "app/shell/rounded_rect.h"

class QScrollArea;
class QVBoxLayout;

namespace tq {

class ScrollCues;

class RightPanel : public RoundedRect {
    Q_OBJECT
public:
    explicit RightPanel(QWidget* parent);

    // Boxes go below each other, 8 apart; the stretch ends the column.
    void AddBox(QWidget* box);
    void AddStretch();
    ScrollCues& Cues() { return *cues_; }

    QScrollArea* scroll = nullptr;  // PresentedScrollBox3
    QWidget* content = nullptr;

private:
    QVBoxLayout* column_ = nullptr;
    ScrollCues* cues_ = nullptr;
};

} // namespace tq
