#pragma once
// The brush picker: loads the tips of the user's brush files with live progress (Esc,
// Cancel or the close box stop the loading and keep what came), then shows them in a
// grid of six a row, each with a check box (checked = keep). "Select all" and "Select
// none" set every box, "Save PNGs" writes the checked tips as brush_001.png ... into a
// folder, OK hands the checked tips on. The panel closes through the side-panel host
// on a later pass of the event loop.
#include "app/panels/panel_keys.h"
#include "brushes/brush_picker_model.h"

#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;

namespace tq {

class Prompts;
class RoundedRect;
struct RunState;

class BrushPickerPanel : public QWidget, public PanelKeys {
    Q_OBJECT
public:
    static constexpr int kWidth = 832;
    static constexpr int kHeight = 500;
    static constexpr int kCellPitch = 108;
    static constexpr int kCellSide = 100;
    static constexpr int kColumns = 6;

    // `run`: a close of the window while loading acts as Esc and waits for the loading.
    BrushPickerPanel(QWidget* parent, RunState& run, Prompts& prompts);

    // OK: the checked tips, in their order (the list stays the panel's; copy what is
    // kept). Closing: the host closes the panel on a later pass.
    std::function<void(const BrushList& tips)> OnPicked;
    std::function<void()> OnClose;

    // The host shows the panel: the cells take their own fill again.
    void AfterShow();
    // Loads and shows the tips of `files` (returns once the loading ended); with no tip,
    // "Error loading custom brushes" (unless the loader said why) and the panel closes.
    void LoadFiles(const QStringList& files);

    void NavigateGallery(int, bool) override {}
    // Enter confirms, Esc cancels; both are taken.
    bool PanelKeyDown(int qtKey) override;
    void Confirm();
    void Cancel();
    // The tag of the button: true checks every box, false unchecks every box.
    void SelectAll(bool checked);
    void SavePngs();
    // A click on cell `index` toggles its box.
    void ToggleCell(int index);

    BrushPickerModel& Model() { return model_; }
    bool CloseRequested() const { return closeRequested_; }

    QLabel* titleLabel = nullptr;
    QLabel* countLabel = nullptr;
    RoundedRect* closeBox = nullptr;
    QLabel* closeCross = nullptr;
    RoundedRect* gridPanel = nullptr;
    QScrollArea* scroll = nullptr;
    QWidget* content = nullptr;
    QPushButton *selectAllButton = nullptr, *selectNoneButton = nullptr, *saveButton = nullptr,
                *cancelButton = nullptr, *okButton = nullptr;
    std::vector<RoundedRect*> cells;
    std::vector<QCheckBox*> boxes;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AddMissingCells();
    void ScrollToEnd();
    void CheckChanged(int index, bool checked);
    void UpdateCount();
    void RequestClose();
    void CloseBoxHover(bool over);

    RunState& run_;
    Prompts& prompts_;
    BrushPickerModel model_;
    bool closeRequested_ = false;
};

} // namespace tq
