#pragma once
// The texture selector: a gallery of the repository's textures (the second, "Paper",
// chosen when nothing is remembered), strength and scale, a custom texture from disk,
// and a preview of the visible part of the current picture with the texture laid over
// by the rule that applies it, which the mouse pans and the wheel zooms (with Ctrl the
// wheel scales the texture too). "Apply texture" hands texture, strength and scale on;
// every way out remembers the choices (and the texture, which effects may add).
#include "app/panels/panel_keys.h"
#include "gfx/image.h"
#include "workflow/texture_preview.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <vector>

class QDoubleSpinBox;
class QPushButton;
class QTimer;

namespace tq {

class PanelGalleryView;
class Prompts;
struct PanelChoices;

class TexturePanel : public QWidget, public PanelKeys {
    Q_OBJECT
public:
    TexturePanel(QWidget* parent, PanelChoices& choices, Prompts& prompts, std::function<SharedPicture()> picture);

    std::function<void(const QImage& texture, int strength, double scale)> OnTextureSelected;
    std::function<void()> OnClose;

    void LoadTextures();
    void NavigateGallery(int delta, bool vertical) override;
    bool PanelKeyDown(int qtKey) override;
    void Apply();
    void Cancel();
    void LoadCustomTexture();
    // As typed, held in range (strength 0..100, scale 0.1..10).
    double Strength() const;
    double Scale() const;
    const QImage& SelectedTexture() const { return selected_; }
    TexturePreviewView& View() { return view_; }
    void DrawPreview(QPainter& painter, const QRectF& box);
    // One wheel step over the preview (with Ctrl the scale follows).
    void WheelStep(bool up, bool withCtrl);

    PanelGalleryView* gallery = nullptr;
    QWidget* previewBox = nullptr;
    QDoubleSpinBox* strengthBox = nullptr;
    QDoubleSpinBox* scaleBox = nullptr;
    QPushButton *loadButton = nullptr, *applyButton = nullptr, *cancelButton = nullptr, *closeButton = nullptr;
    QTimer* previewTimer = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Selected(int index);
    void StoreSettings();
    void RestoreSettings();

    PanelChoices& choices_;
    Prompts& prompts_;
    std::function<SharedPicture()> picture_;
    std::vector<QImage> textures_;
    QImage selected_;
    TextureLuma luma_;
    TexturePreviewView view_;
    bool panning_ = false;
    QPointF lastMouse_;
    bool stopped_ = false;
};

} // namespace tq
