#pragma once
// The frame selector: a gallery of the repository's frames (a mat-only frame shows
// the mat for the current margin), the margin's colour (with a screen pipette) and
// size, a preview of the current picture in the chosen frame, a custom frame from
// disk and the brushstroke frame. It frames nothing itself: "Apply frame" hands the
// frame, the margin and its colour on. Every way out remembers the choices, so the
// panel reopens as it was left; it closes through the host on a later pass.
#include "app/panels/panel_keys.h"
#include "gfx/image.h"
#include "workflow/picture_framing.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QTimer;

namespace tq {

class PanelGalleryView;
class PipetteButton;
class Prompts;
struct PanelChoices;

class FramePanel : public QWidget, public PanelKeys {
    Q_OBJECT
public:
    FramePanel(QWidget* parent, PanelChoices& choices, Prompts& prompts, std::function<SharedPicture()> picture);

    // Results: the frame (the panel's own copy), the rounded margin and its colour;
    // the brushstroke frame's colour and width; closing (queued by the host).
    std::function<void(const QImage& frame, int margin, uint32_t colour)> OnFrameSelected;
    std::function<void(uint32_t colour, int width)> OnBrushstrokesFrame;
    std::function<void()> OnClose;
    // A screen pick starts (true) or ends (false): the backdrop steps aside meanwhile.
    std::function<void(bool)> OnPick;

    // Rebuilds the gallery from the repository's frames and restores the choices.
    void LoadFrames();
    void NavigateGallery(int delta, bool vertical) override;
    bool PanelKeyDown(int qtKey) override;
    void Apply();
    void Cancel();
    void ApplyBrushstrokes();
    void LoadCustomFrame();
    // The margin as typed (a point is the decimal separator), held in 0..2500.
    double MarginSize() const;
    uint32_t MarginColour() const;
    void SetMarginColour(uint32_t colour);
    // The selected frame and its opening (none: a null picture).
    const QImage& SelectedFrame() const { return selectedFrame_; }
    const FrameOpening& SelectedOpening() const { return opening_; }
    // Draws the preview into `painter` over `box` (what the preview box shows).
    void DrawPreview(QPainter& painter, const QRectF& box);

    PanelGalleryView* gallery = nullptr;
    QWidget* previewBox = nullptr;
    QComboBox* colourBox = nullptr;
    QDoubleSpinBox* marginBox = nullptr;
    PipetteButton* pipette = nullptr;
    QPushButton *loadButton = nullptr, *brushstrokesButton = nullptr, *applyButton = nullptr,
                *cancelButton = nullptr, *closeButton = nullptr;
    QTimer* previewTimer = nullptr;  // 500 ms after the last key in the margin box
    int borderlessIndex = -1;        // the mat-only frame's tile

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Selected(int index);
    void RefreshPreview();
    void StoreSettings();
    void RestoreSettings();
    void Stop();

    PanelChoices& choices_;
    Prompts& prompts_;
    std::function<SharedPicture()> picture_;
    std::vector<QImage> frames_;  // full size, by tile
    QImage selectedFrame_;
    FrameOpening opening_;
    SharedPicture thumbSource_;  // the picture the preview's thumbnail was made of
    QImage pictureThumb_;
    bool stopped_ = false;
};

} // namespace tq
