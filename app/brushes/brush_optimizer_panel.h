#pragma once
// The brush optimizer's panel: while the imported tips are straightened (turned level,
// long side horizontal, cut to their outline) it shows each tip turning, then its stamp
// with the share of the stamp it fills. Esc or Skip skip the display; the tips are
// prepared all the same. The panel closes through the side-panel host on a later pass.
#include "app/panels/panel_keys.h"
#include "brushes/brush_optimizer.h"

#include <QImage>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace tq {

class RoundedRect;
struct RunState;

class BrushOptimizerPanel : public QWidget, public PanelKeys {
    Q_OBJECT
public:
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 420;

    // `run`: a close of the window meanwhile acts as Skip and waits for the run's end.
    BrushOptimizerPanel(QWidget* parent, RunState& run);

    std::function<void()> OnClose;

    // Prepares every mask with the display (returns once all are done), calls
    // `completion` once with the stamps, then closes.
    void Run(const std::vector<BrushMask>& masks, const std::function<void(const OPBrushList&)>& completion);

    void NavigateGallery(int, bool) override {}
    // Esc skips the display (taken); nothing else is.
    bool PanelKeyDown(int qtKey) override;
    void Skip() { skip_ = true; }
    bool Skipped() const { return skip_; }
    // The preview bitmap as last drawn (496 x 240).
    const QImage& Preview() const { return preview_; }
    // How many times a stamp or turning frame was shown.
    int FramesShown() const { return framesShown_; }

    QLabel* titleLabel = nullptr;
    RoundedRect* cell = nullptr;
    QWidget* image = nullptr;
    QLabel* infoLabel = nullptr;
    QPushButton* skipButton = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowStamp(const OPBrush& stamp, int index, int count);

    RunState& run_;
    QImage preview_;
    bool skip_ = false;
    int framesShown_ = 0;
};

} // namespace tq
