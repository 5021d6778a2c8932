#pragma once
// The combine panel: a second picture laid over the current result in a mode (Normal,
// Multiply, Darken, Lighten) at an amount, shown large (the wheel zooms about the
// pointer, a left drag pans, a held button shows the base). The blend is made on a
// pool task; a newer request overtakes an older one, whose result is dropped, and
// nothing lands after the panel went. "Apply" hands the blend on; the mode and amount
// are remembered while the program runs.
#include "app/panels/panel_keys.h"
#include "gfx/image.h"
#include "workflow/combine_blend.h"

#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;

namespace tq {

struct PanelChoices;

class CombinePanel : public QWidget, public PanelKeys {
    Q_OBJECT
public:
    CombinePanel(QWidget* parent, PanelChoices& choices);
    ~CombinePanel() override;

    // The base (the current result) and the picture laid over it; the remembered mode
    // and amount; the first blend starts.
    void SetImages(const SharedPicture& base, const SharedPicture& blend);

    // Apply: the blend of the current mode and amount, its picture area on the blend
    // (empty when the base had none), the mode and the amount.
    std::function<void(const CombineResult& result, CombineMode mode, double amount)> OnApply;
    std::function<void()> OnClose;

    void Apply();
    void Cancel();
    void NavigateGallery(int, bool) override {}
    bool PanelKeyDown(int qtKey) override;

    CombineMode Mode() const;
    double Amount() const;  // the slider / 100
    const SharedPicture& Base() const { return base_; }
    // The latest finished blend (nil while none) and whether it is the one of the
    // current mode and amount.
    const CombineResult& Blend() const { return preview_; }
    bool BlendIsCurrent() const;
    // What the preview shows: the base while a button is held or no blend exists.
    SharedPicture Shown() const;
    CombineView& View() { return view_; }
    // Starts a blend of the current mode and amount on the pool (tests wait on it).
    void RequestBlend();
    int PendingBlends() const { return pending_; }

    QWidget* previewBox = nullptr;
    QComboBox* modeBox = nullptr;
    QSlider* amountSlider = nullptr;
    QLabel* amountLabel = nullptr;
    QPushButton *applyButton = nullptr, *cancelButton = nullptr;
    QTimer* amountTimer = nullptr;  // 250 ms after the slider's last move

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ModeChanged(int index);
    void CommitAmount();
    void Finished(int generation, CombineResult result, CombineMode mode, double amount);

    PanelChoices& choices_;
    SharedPicture base_, blend_;
    CombineResult preview_;
    CombineMode previewMode_ = CombineMode::Normal;
    double previewAmount_ = -1;
    double amount_ = 0.5;
    CombineView view_;
    int generation_ = 0;
    int pending_ = 0;
    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
    bool panning_ = false, showingBase_ = false, stopped_ = false;
    QPointF lastMouse_;
};

} // namespace tq
