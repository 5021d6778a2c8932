#pragma once
// The "Clear the canvas" dialog: the colour of the plain canvas that replaces the
// result, chosen on a colour panel, from eight presets, as "#RRGGBB" or with the
// screen pipette.
#include "app/shell/dialog_card.h"
#include "core/advanced_settings.h"

#include <array>
#include <functional>

class QLineEdit;

namespace tq {

class HsbColorPanel;
class PipetteButton;

class CanvasColourDialog : public DialogCard {
    Q_OBJECT
public:
    explicit CanvasColourDialog(QWidget* owner) : DialogCard(owner) {}
    // Builds the dialog and shows AdvCanvasColor in it.
    void Build();
    // Color := c made opaque; panel and preview follow, and the hex field too unless
    // it has the keyboard focus (the user is typing there).
    void SetCanvasColor(AlphaColor c);

    // The preset colours of cells 1..8 (cell 0 is the preview).
    static constexpr std::array<AlphaColor, 8> kPresets = {0xFFFFFFFF, 0xFFF5EEDC, 0xFFC8A97E, 0xFFD6E0EA,
                                                            0xFFD9D9D9, 0xFF808080, 0xFF3A3A3A, 0xFF000000};

    HsbColorPanel* FColorPanel = nullptr;
    QLineEdit* FHexEdit = nullptr;
    RoundedRect* FPreview = nullptr;
    std::array<RoundedRect*, 9> Cells{};
    QPushButton* FCancelBtn = nullptr;
    QPushButton* FClearBtn = nullptr;
    PipetteButton* FPipette = nullptr;
    AlphaColor Color = 0xFFFFFFFF;  // always opaque; read by the caller

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CanvasHexChange(const QString& text);
    bool FSyncing = false;
};

// Shows the dialog through `runModal` (exec when empty). On OK stores the colour in
// AdvCanvasColor and the "canvascolor" setting. `c` receives AdvCanvasColor in every
// case (the previous colour after Cancel); true exactly for OK.
bool ShowCanvasColorWindow(QWidget* owner, const std::function<int(QDialog&)>& runModal, AlphaColor& c);

} // namespace tq
