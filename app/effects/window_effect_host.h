#pragma once
// The window as the effect engine's host: what a run reads (the pictures, the selected
// effect, the switches, the texture, the LUT and palette choices, the preview's region)
// and where it reports (the preview pane, the progress display, the history, messages).
// Installed while the window lives.
#include "engine/effect_host.h"

#include <functional>

class QWidget;

namespace tq {

class ColourChoices;
class EffectRunControl;
class PaletteKnifeMemory;
class PictureStage;
class PreviewBox;
class ProgressDisplay;
class Prompts;
struct EffectOptions;
struct EffectSelection;
struct PanelChoices;
struct RunState;
struct WorkPictures;

class WindowEffectHost : public IEffectHost {
public:
    struct Parts {
        QWidget* window;  // closed when a deferred close comes due
        WorkPictures& pictures;
        RunState& run;
        EffectSelection& selection;
        EffectOptions& options;
        PanelChoices& choices;
        ColourChoices& colours;
        PictureStage& stage;
        PreviewBox& preview;
        ProgressDisplay& progress;
        EffectRunControl& runs;
        Prompts& prompts;
        PaletteKnifeMemory& paletteKnife;
    };
    explicit WindowEffectHost(const Parts& parts) : p_(parts) {}
    // The memory of the last result with vector strokes.
    PaletteKnifeMemory& PaletteKnife() { return p_.paletteKnife; }

    // Whether the manual brush's panel is open (the window's brush room answers).
    std::function<bool()> manualBrushOpen;

    SharedPicture CurrentImage() override;
    void SetCurrentImage(const SharedPicture& image) override;
    SharedPicture SourceImage() override;
    int CurrentEffectNumber() override;
    void SetCurrentEffectNumber(int number) override;
    int SelectedEffectNumber() override;
    bool IsBackgroundWorkRunning() override;
    int PreviewGeneration() override;
    int IncrementPreviewGeneration() override;
    void SetCancel(bool cancel) override;
    bool GetCancel() override;
    bool EraseBackground() override;
    bool ManualBrushOpen() override { return manualBrushOpen && manualBrushOpen(); }
    bool BatchRunning() override;
    StoredTexture Texture() override;
    double PreviewZoomFactor() override;
    QSize PreviewDisplaySize() override;
    QPoint PreviewStart() override;
    void SetPreviewStart(QPoint start) override;
    bool HasPreviewBitmap() override { return true; }
    QColor PreviewBackground() override;
    void ShowPreviewResult(const QImage& scaled) override;
    void ShowPreviewPush(const QImage& picture, int percent) override;
    void ShowPreviewPercent(int percent) override;
    void HidePreviewPercent() override;
    void SetProgressPercent(int percent) override;
    void UpdateProgressBar(int percent) override;
    uint64_t RunSerial() override;
    void UpdateProgressBarOfRun(int percent, uint64_t run) override;
    void RedrawCanvas() override;
    void EnablePreviewTimer(bool enabled) override;
    void ShowMessage(const QString& text) override;
    void EffectFailed(const QString& why) override;
    void SaveHistorySnapshot() override;
    void NotePaletteKnifeResult(int effect, const EffectParams& params) override;
    bool CloseRequested() override;
    void ClearCloseRequestAndClose() override;
    bool Destroying() override;
    LutChoice CurrentLut() override;
    SharedPicture PaletteReference() override;
    bool DrawContours() override;
    uint32_t ContourColor() override;
    bool SvgPathsOnly() override;
    uint32_t SvgPathColor() override;
    float SvgPathWidth() override;
    bool PaletteKnifeVector() override;
    bool StoredTruchet(TruchetTileSet& tile) override;
    void SetSourceImage(const SharedPicture& image) override;
    void CalculateBestFitAndCenter() override;
    void SourceImageChanged() override;
    void BeginBackgroundWorker() override;
    void EndBackgroundWorker() override;
    void ShowPaletteSwatches(const std::vector<uint32_t>& swatches) override;

private:
    Parts p_;
};

} // namespace tq
