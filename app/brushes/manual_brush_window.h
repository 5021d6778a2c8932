#pragma once
// What the window does with the manual brush: opening and closing its panel over the
// canvas (the slider values and the control block's place kept between openings),
// applying every finished stroke on a worker — the selected effect with its values
// inside the painted region, or the smart eraser — and putting the result in place,
// keeping the erased-area masks of both pictures for the next erase.
#include "app/brushes/manual_brush_panel.h"
#include "app/panels/floating_tool.h"
#include "engine/effect_host.h"
#include "gfx/image.h"

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <memory>

namespace tq {

class CanvasBox;
class PictureStage;
struct ManualBrushStrokeJob;
struct RunState;
struct WorkPictures;

class ManualBrushWindow : public QObject, public FloatingTool {
public:
    struct Parts {
        CanvasBox& canvas;
        PictureStage& stage;
        WorkPictures& pictures;
        RunState& run;
        IEffectHost& host;
        // The selected effect (-1: none) and its five slider values.
        std::function<int()> selectedEffect;
        std::function<EffectParams()> sliderValues;
    };
    explicit ManualBrushWindow(const Parts& parts);
    ~ManualBrushWindow() override;

    // Opens the panel (nothing without a result picture or when it is open).
    void Open();
    // Closes it, keeping its slider values and the control block's place; a stroke
    // being applied is cancelled. The tile cache is emptied.
    void Close();
    bool IsOpen() const { return panel_ != nullptr; }
    bool Applying() const;
    ManualBrushPanel* Panel() const { return panel_; }
    // Esc: closes an idle panel; while a stroke is applied it only cancels. False when
    // the panel is not open.
    bool Escape();
    // The canvas's zoom or pan changed.
    void UpdatePan();
    // The theme changed: the open panel takes its colours.
    void ApplyTheme(bool light);
    // A history step restored a picture: its erased mask comes back, the panel starts
    // over on it.
    void HistoryRestored(const SharedPicture& eraserMask);

    // A side panel coming: the panel closes (its values kept) and opens again when the
    // side panel has gone.
    bool IsShown() const override { return IsOpen(); }
    void StepAside() override;
    void ComeBack() override;

    // The erased-area masks and the pictures they belong to.
    SharedPicture EraseMask() const { return eraseMask_; }
    SharedPicture SourceEraseMask() const { return sourceEraseMask_; }

    // Remembered between openings: size, softness and opacity (100, 50, 100 at first)
    // and the control block's place (the origin: not placed yet).
    // Sets the script editor aside before the panel opens.
    std::function<void()> scriptEditorAside;

    int rememberedSize = 100, rememberedSoftness = 50, rememberedOpacity = 100;
    QPoint rememberedPos;

private:
    void ApplyStroke();
    // Main thread, after the worker: the new pictures in place, unless cancelled or
    // the result picture changed meanwhile; the panel starts over either way.
    void Publish(const std::shared_ptr<ManualBrushStrokeJob>& job);
    void StartOver();

    Parts p_;
    QPointer<ManualBrushPanel> panel_;
    SharedPicture eraseMask_, sourceEraseMask_;
    bool reopen_ = false;
    uint64_t eraseMaskOf_ = 0, sourceEraseMaskOf_ = 0;  // PictureId of the picture each belongs to
};

} // namespace tq
