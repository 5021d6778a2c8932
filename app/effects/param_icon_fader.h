#pragma once
// The four small icons beside the parameter panel's title (undo, redo, load, save)
// stay dim until the pointer moves over the title or an icon. They then show at full
// opacity while a countdown of the window's clean-up ticks runs; when it runs out each
// icon waits a moment and fades back to dim.
#include <QObject>

#include <array>

class QAbstractAnimation;
class QGraphicsOpacityEffect;
class QLabel;
class QSequentialAnimationGroup;

namespace tq {

class ParamIconFader : public QObject {
public:
    static constexpr double kDimOpacity = 0.3;
    static constexpr int kRevealTicks = 2;      // clean-up ticks at full opacity
    static constexpr int kFadeDelayMs = 3000;   // from the end of the countdown to the fade
    static constexpr int kFadeMs = 3000;        // from full opacity to dim

    // The icons start dim; each gets an opacity effect and a fade of its own.
    ParamIconFader(const std::array<QLabel*, 4>& icons, QObject* parent);

    // The pointer moved over the title or an icon: the countdown starts again, running
    // fades stop, every icon is shown at least at full opacity.
    void Reveal();
    // One clean-up tick: the countdown goes down by one; on reaching 0 the fades start.
    void Tick();
    // All four dim at once (a file dialog opens); nothing fades in later.
    void Dim();

    int Countdown() const { return countdown_; }
    double Opacity(int i) const;
    // Icon i's delay and fade, for driving its time in tests.
    QAbstractAnimation* Fade(int i) const;

private:
    void StopFades();

    std::array<QLabel*, 4> icons_{};
    std::array<QGraphicsOpacityEffect*, 4> opacity_{};
    std::array<QSequentialAnimationGroup*, 4> fades_{};
    int countdown_ = 0;
};

} // namespace tq
