#pragma once
// The parameter panel: the selected effect's five sliders with their
// names and values, the undo, redo, load and save icons after "PARAMETERS" (they
// brighten while the pointer is over the heading and fade a few seconds later), the
// "Erase background" and "Add texture" switches, one option switch for the effects
// that have one (with the contour colour window beside the contour switch) and "Apply
// effect". Double-clicking "PARAMETERS" or a slider's name resets, right-clicking
// "PARAMETERS" sets the random seed; each effect keeps a history of its parameters.
#include "app/shell/rounded_rect.h"
#include "workflow/effect_catalogue.h"

#include <array>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;

namespace tq {

class ContourColorWindow;
class ParamIconFader;
class Prompts;
struct EffectOptions;
struct EffectSelection;

class ParameterPanel : public RoundedRect {
    Q_OBJECT
public:
    // The contour colour window is a child of `window`, placed beside `rightColumn`.
    ParameterPanel(QWidget* parent, QWidget* window, QWidget* rightColumn, EffectSelection& selection,
                   EffectOptions& options, Prompts& prompts);
    // The option switches, the contour colour window, the hints and the gestures (once
    // the window's other parts exist, so that the contour window lies above them).
    void Wire();

    // Shows effect `effect`: names, values and enabled sliders of its record.
    void ShowEffect(int effect);
    // Its option switch, the panel's height, the erase switch; the slider names fitted.
    void ShowLayout(int effect);
    // Rows as designed, or closer together when the column cannot show the designed
    // panel (with an option row) under what lies above it: at the window's smallest
    // size the whole panel and "Apply effect" show without scrolling.
    void SetCompact(bool compact);
    bool Compact() const { return compact_; }
    // The record of `effect` as a parameter file left it: names of the sliders it has,
    // their values, the names fitted.
    void ShowLoadedRecord(int effect);
    // A slider (1..5) moved: its value shows and the preview follows.
    void SliderMoved(int slot);
    // The sliders' values now; the selected effect's record takes them.
    std::array<int, 5> Values() const;
    void StoreValues();
    // Any thumb held by the pointer.
    bool SliderHeld() const;
    // Double-click on "PARAMETERS" / a slider's name: factory values.
    void ResetEffect();
    void ResetSlider(int slot);
    // Right-click on "PARAMETERS": the random seed (empty for an automatic one).
    void SeedPrompt();
    // The parameter history of the selected effect.
    void RecordHistory();
    void UndoStep() { ApplyHistory(FindStep(-1)); }
    void RedoStep() { ApplyHistory(FindStep(+1)); }
    void ShowHistorySteps();
    // The pointer moved over the heading or an icon: the icons show at full opacity
    // until the clean-up countdown runs out, then fade.
    void RevealIcons();
    // The slider names in the language shown, fitted.
    void RetranslateNames(int effect);
    void FitNames();
    // The option switches' clicks.
    void EraseBackgroundClick();
    void ContourClick();
    void PathsOnlyClick();
    void VectorStrokesClick();
    void ShowContourWindow();
    void HideContourWindow();
    void ContourColorChanged(uint32_t argb);

    QLabel* title = nullptr;                 // "PARAMETERS"
    std::array<QLabel*, 4> icons{};          // undo, redo, load, save
    std::array<QLabel*, 5> names{};
    std::array<QLabel*, 5> values{};
    std::array<QSlider*, 5> sliders{};
    QCheckBox* eraseBackgroundSwitch = nullptr;
    QCheckBox* addTextureSwitch = nullptr;
    QCheckBox *contourSwitch = nullptr, *pathsOnlySwitch = nullptr, *vectorStrokesSwitch = nullptr;
    QPushButton* applyButton = nullptr;
    ParamIconFader* iconFader = nullptr;
    ContourColorWindow* contourWindow = nullptr;

signals:
    // A slider or the parameters changed: the live preview follows.
    void changed();
    // A switch or the seed changed: the preview is stale.
    void previewRequested();
    // The "SVG format" switch flipped: the last result with vector strokes may show its
    // other form.
    void vectorFormSwitched();
    void loadClicked();
    void saveClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where the panel's rows go: the designed layout (its height and button from the
    // effect's layout), or the compact one.
    struct Rows {
        int titleY, iconY, firstRowY, rowPitch, nameHeight, sliderOffset, eraseY, textureY, optionY, buttonHeight,
            applyY, height;
    };
    static constexpr int kTallPanelHeight = 469;
    static Rows RowsFor(bool compact, bool optionRow, int specHeight, int specApplyY);
    void PlaceRows();
    void FitToViewport();
    int FindStep(int delta) const;
    void ApplyHistory(int index);
    void PlaceContourWindow();

    QWidget* window_;
    QWidget* rightColumn_;
    EffectSelection& selection_;
    EffectOptions& options_;
    Prompts& prompts_;
    bool applyingHistory_ = false;
    bool compact_ = false;
    EffectPanelLayout layout_;
    QWidget* viewport_ = nullptr;  // of the scrolling column the panel lies in
};

} // namespace tq
