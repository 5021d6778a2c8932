#pragma once
// The palette box under the parameters (the palette transfer only): "Reference
// image..." and, once a reference is loaded, the box grows from 64 to 116 and shows
// the reference centre-cropped to a square beside the swatches the effect last
// extracted. A click on the drawing also opens the chooser.
#include "app/shell/rounded_rect.h"

class QPushButton;

namespace tq {

class ColourChoices;
class Prompts;
struct RunState;

class PaletteToolBox : public RoundedRect {
    Q_OBJECT
public:
    PaletteToolBox(QWidget* parent, ColourChoices& colours, const RunState& run, Prompts& prompts);
    // Shown for the palette transfer, hidden for every other.
    void ShowFor(int effect);
    // Height and drawing follow the reference and swatches held now.
    void Refresh();
    // The chooser (not while an effect runs): a picture that loads becomes the
    // reference and the preview is asked for; one that does not is named in a message
    // and the previous reference stays.
    void ChooseReference();

    QPushButton* selectButton = nullptr;  // selectPaletteRefButton
    QWidget* area = nullptr;              // paletteRefBox

signals:
    void referenceLoaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ColourChoices& colours_;
    const RunState& run_;
    Prompts& prompts_;
};

} // namespace tq
