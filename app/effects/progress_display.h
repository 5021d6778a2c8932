#pragma once
// The progress of a running effect, laid over the title strip: a white pill whose width
// follows the percentage (which rides inside its right end once the pill is wide
// enough, dark on the light pill) and the "Pause" button before the theme icon. The pill
// starts after the logo and the signature. Both hide when no effect runs.
#include <QObject>

#include <cstdint>
#include <functional>

class QGraphicsOpacityEffect;
class QLabel;
class QVariantAnimation;

namespace tq {

class RoundedRect;
class TitleBar;
struct RunState;

class ProgressDisplay : public QObject {
    Q_OBJECT
public:
    ProgressDisplay(TitleBar& strip, RunState& run);
    // The pause button's parts (after the window's other parts exist).
    void Wire();

    // 0..100 shows the percentage; anything else hides the display and ends the running
    // state, unless a full effect run has yet to install its result (it ends the state
    // itself then). From a worker the call is queued to the main thread with its run.
    void Show(int percent);
    // Show for a message of run `run` (0: of no particular run): a message of an ended
    // run leaves a newer run's display and running state alone.
    void ShowOfRun(int percent, uint64_t run);
    void ShowPauseButton(bool show);
    // Told on the main thread of every percentage shown (0..100), e.g. the script
    // editor's step progress while a script runs its effects.
    std::function<void(int percent)> percentShown;
    // The theme's colours of the pill and its percentage.
    void ApplyTheme();

    RoundedRect* pill = nullptr;
    QLabel* percentLabel = nullptr;
    // The pill's width and the percentage glide to a new value over 0.2 s; the
    // percentage fades in over 1.3 s when it appears. All linear.
    QVariantAnimation* widthGlide = nullptr;
    QVariantAnimation* labelGlide = nullptr;
    QVariantAnimation* labelFade = nullptr;
    QGraphicsOpacityEffect* labelOpacity = nullptr;
    RoundedRect* pauseButton = nullptr;
    QLabel* pauseIcon = nullptr;
    QLabel* pauseLabel = nullptr;

signals:
    void pauseClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlacePauseButton();
    void Hide();
    // Where the pill starts: after the logo and the signature.
    int PillLeft() const;

    TitleBar& strip_;
    RunState& run_;
};

} // namespace tq
