/*
 * Shows a text on a label and fades it out through an opacity effect. ShowFadingNotice can be
 * called again while a notice is fading: it resets the opacity, drops the running fade and starts
 * a new one. At the end the label is emptied and made opaque again.
 */
#include "app/shell/status_toast.h"

#include "app/shell/toast_pop.h"
#include "core/theme_colors.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>

namespace tq {

void ShowFadingNotice(QLabel* label, const QString& text, bool asked) {
    label->setText(text);
    auto* opacity = qobject_cast<QGraphicsOpacityEffect*>(label->graphicsEffect());
    if (!opacity) {
        opacity = new QGraphicsOpacityEffect(label);
        // The label takes ownership and deletes an effect of another kind it had.
        label->setGraphicsEffect(opacity);
    }
    opacity->setOpacity(1);
    QColor colour = ToQColor(ThemeTextColor(0xFFD5D5D5));
    QFont f = label->font();
    f.setBold(asked);
    if (asked) colour = ToQColor(IsLightTheme() ? 0xFF0E7490 : 0xFF61B9D2);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: %2; }")
                             .arg(colour.name(), asked ? QStringLiteral("bold") : QStringLiteral("normal")));
    // A notice asked for pops.
    if (asked) StartToastPop(label, colour, 1.8, 1200);
    else
        for (auto* pop : label->findChildren<QAbstractAnimation*>(QStringLiteral("ToastScale"))) pop->stop();

    // A newer notice replaces one still fading.
    for (auto* old : label->findChildren<QSequentialAnimationGroup*>(QStringLiteral("ToastAnimation"))) {
        // Stopped before its end, a group emits no finished(), so the old handler cannot clear the
        // new text.
        old->stop();
        old->deleteLater();
    }
    auto* group = new QSequentialAnimationGroup(label);
    group->setObjectName(QStringLiteral("ToastAnimation"));
    group->addPause(2000);
    auto* fade = new QPropertyAnimation(opacity, "opacity", group);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    // With the pause of 2000 ms, a notice asked for lasts 7 s, others 5 s.
    fade->setDuration(asked ? 5000 : 3000);
    group->addAnimation(fade);
    QPointer<QLabel> guard(label);
    QObject::connect(group, &QAbstractAnimation::finished, label, [guard, opacity, group] {
        group->deleteLater();
        if (!guard) return;
        guard->clear();
        // Back to opaque, since the fade left 0 and text set on the label later would be
        // invisible.
        opacity->setOpacity(1);
        guard->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: normal; }")
                                 .arg(ToQColor(ThemeTextColor(0xFFD5D5D5)).name()));
    });
    group->start();
}

} // namespace tq
