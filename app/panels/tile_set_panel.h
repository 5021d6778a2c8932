#pragma once
// The tile-set selector: a gallery of tile descriptions (the built-in ones and the
// user's own), five sliders that edit the working description (greyed where its kind
// has no use for them), a 10 x 10 preview, "Save as new tile set", "Shuffle layout",
// "Random tile" (from the program's generator, reseeded from the clock at opening;
// tests hand in their own) and .tqt files. "Use these tiles" hands the working
// description on; every way out keeps the user's own descriptions for the next
// opening, only "Use these tiles" the working one.
#include "app/panels/panel_keys.h"
#include "workflow/tile_set_editor.h"

#include <QWidget>

#include <array>
#include <functional>

class QLabel;
class QPushButton;
class QSlider;

namespace tq {

class PanelGalleryView;
class Prompts;
struct PanelChoices;

class TileSetPanel : public QWidget, public PanelKeys {
    Q_OBJECT
public:
    TileSetPanel(QWidget* parent, PanelChoices& choices, Prompts& prompts);

    std::function<void(const TruchetTileSet& tile)> OnTilesSelected;
    std::function<void()> OnClose;
    // The generator of "Shuffle layout" and "Random tile".
    TileRandom random;

    void Use();
    void Cancel();
    void AddWorking();
    void Shuffle();
    void RandomTile();
    void SaveSet();
    void LoadSet();
    void NavigateGallery(int delta, bool vertical) override;
    bool PanelKeyDown(int qtKey) override;

    const TileSetEditor& Editor() const { return editor_; }

    PanelGalleryView* gallery = nullptr;
    QWidget* previewBox = nullptr;
    // Shapes per tile, line thickness, curvature, solid fill, tiles turned.
    std::array<QSlider*, 5> sliders{};
    std::array<QLabel*, 5> sliderNames{}, sliderValues{};
    QPushButton *createButton = nullptr, *shuffleButton = nullptr, *randomButton = nullptr, *saveButton = nullptr,
                *loadButton = nullptr, *useButton = nullptr, *cancelButton = nullptr, *closeButton = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RebuildGallery();
    void Selected(int index);
    void LoadSliders();
    void SliderMoved();
    void Store(bool use);

    PanelChoices& choices_;
    Prompts& prompts_;
    TileSetEditor editor_;
    bool loading_ = false, stopped_ = false;
};

} // namespace tq
