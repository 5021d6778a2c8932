/*
 * Dims and brightens four icon labels, each through an opacity effect of its own. Reveal sets a
 * countdown, Tick counts it down and starts the fades at zero, and Dim cancels both. Reveal and
 * Dim stop the fades before they set an opacity, because a running fade would write its own value
 * over it.
 */
#include "app/effects/param_icon_fader.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>

namespace tq {

ParamIconFader::ParamIconFader(const std::array<QLabel*, 4>& icons, QObject* parent)
    : QObject(parent), icons_(icons) {
    for (size_t i = 0; i < icons_.size(); ++i) {
        opacity_[i] = new QGraphicsOpacityEffect(icons_[i]);
        opacity_[i]->setOpacity(kDimOpacity);
        icons_[i]->setGraphicsEffect(opacity_[i]);
        fades_[i] = new QSequentialAnimationGroup(this);
        fades_[i]->addPause(kFadeDelayMs);
        // The pause was added first and a sequential group plays in order, so an icon is dim 3000
        // + 3000 = 6000 ms after its group starts.
        auto* fade = new QPropertyAnimation(opacity_[i], "opacity", fades_[i]);
        fade->setStartValue(1.0);
        fade->setEndValue(kDimOpacity);
        fade->setDuration(kFadeMs);
        fades_[i]->addAnimation(fade);
        // The fade ends exactly dim, whatever its last step was.
        connect(fades_[i], &QAbstractAnimation::finished, opacity_[i],
                [effect = opacity_[i]] { effect->setOpacity(kDimOpacity); });
    }
}

void ParamIconFader::Reveal() {
    countdown_ = kRevealTicks;
    StopFades();
    for (size_t i = 0; i < icons_.size(); ++i) {
        if (opacity_[i]->opacity() < 1.0) opacity_[i]->setOpacity(1.0);
        icons_[i]->show();
    }
}

void ParamIconFader::Tick() {
    // With the countdown at 2, the first tick leaves 1 and the second starts the fades; further
    // ticks end here, so a running fade is not started again.
    if (countdown_ <= 0) return;
    if (--countdown_ == 0)
        for (QSequentialAnimationGroup* fade : fades_) fade->start();
}

void ParamIconFader::Dim() {
    // The countdown is dropped too: a fade starting later would first put the dimmed
    // icons back at full opacity.
    countdown_ = 0;
    StopFades();
    for (QGraphicsOpacityEffect* effect : opacity_) effect->setOpacity(kDimOpacity);
}

double ParamIconFader::Opacity(int i) const { return opacity_[size_t(i)]->opacity(); }

QAbstractAnimation* ParamIconFader::Fade(int i) const { return fades_[size_t(i)]; }

void ParamIconFader::StopFades() {
    for (QSequentialAnimationGroup* fade : fades_)
        if (fade->state() != QAbstractAnimation::Stopped) fade->stop();
}

} // namespace tq
