#include "app/effects/progress_display.h"

#include "app/shell/rounded_rect.h"
#include "app/shell/svg_icon.h"
#include "app/shell/title_bar.h"
#include "app/shell/window_widgets.h"
#include "core/theme_colors.h"
#include "core/translation.h"
#include "engine/effect_run.h"
#include "gfx/main_thread.h"
#include "workflow/run_state.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QVariantAnimation>
#include <QMetaObject>
#include <QMouseEvent>
#include <QToolButton>

#include <algorithm>
#include <functional>

namespace tq {

namespace {

constexpr int kPercentWidth = 60;    // the percentage's box at the pill's end
constexpr int kPercentMinPill = 50;  // the narrowest pill that shows it
constexpr int kPercentPadding = 10;  // between the text and the pill's round end
constexpr int kPillGap = 12;         // between the signature and the pill
constexpr int kGlideMs = 200;
constexpr int kFadeMs = 1300;

QVariantAnimation* MakeGlide(QObject* parent, int ms, std::function<void(const QVariant&)> apply) {
    auto* a = new QVariantAnimation(parent);
    a->setDuration(ms);
    a->setEasingCurve(QEasingCurve::Linear);
    QObject::connect(a, &QVariantAnimation::valueChanged, parent, std::move(apply));
    return a;
}

} // namespace

ProgressDisplay::ProgressDisplay(TitleBar& strip, RunState& run) : QObject(&strip), strip_(strip), run_(run) {
    // Laid over the strip, hidden while idle.
    pill = new RoundedRect(&strip, QStringLiteral("progressBarRect"));
    pill->SetFillColor(QColor(255, 255, 255, 128));
    pill->cornerRadius = 12.5;
    pill->setGeometry(12, 5, 0, 25);
    pill->hide();
    percentLabel = MakeLabel(&strip, QStringLiteral("progressLabel"), QString(), 13, 0xFFFFFFFF);
    percentLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    percentLabel->setContentsMargins(0, 0, kPercentPadding, 0);
    percentLabel->hide();
    labelOpacity = new QGraphicsOpacityEffect(percentLabel);
    labelOpacity->setOpacity(1);
    percentLabel->setGraphicsEffect(labelOpacity);
    widthGlide = MakeGlide(this, kGlideMs, [this](const QVariant& v) { pill->resize(v.toInt(), pill->height()); });
    labelGlide = MakeGlide(this, kGlideMs, [this](const QVariant& v) { percentLabel->move(v.toInt(), percentLabel->y()); });
    labelFade = MakeGlide(this, kFadeMs, [this](const QVariant& v) { labelOpacity->setOpacity(v.toDouble()); });
    pauseButton = new RoundedRect(&strip, QStringLiteral("pauseRect"));
    pauseButton->SetFillColor(QColor(255, 255, 255, 0x26));
    pauseButton->cornerRadius = 11.5;
    pauseButton->hide();
}

void ProgressDisplay::Wire() {
    pauseButton->setCursor(Qt::PointingHandCursor);
    pauseButton->installEventFilter(this);
    pauseIcon = new QLabel(pauseButton);
    pauseIcon->setObjectName(QStringLiteral("pauseIcon"));
    pauseIcon->setPixmap(SvgIconPixmap(QStringLiteral("pause"), 0xFFFFFFFF, 10));
    pauseIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    pauseLabel = new QLabel(pauseButton);
    pauseLabel->setObjectName(QStringLiteral("pauseLabel"));
    pauseLabel->setStyleSheet(QStringLiteral("QLabel { color: #FFFFFF; font-size: 12px; }"));
    pauseLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    ApplyTheme();
}

void ProgressDisplay::Show(int percent) {
    if (!IsMainThread()) {
        // Re-queued to the main thread with the run it belongs to; dropped when the
        // display is gone by then.
        const uint64_t run = run_.runSerial.load();
        QMetaObject::invokeMethod(this, [this, percent, run] { ShowOfRun(percent, run); }, Qt::QueuedConnection);
        return;
    }
    if (percent < 0 || percent > 100) {
        Hide();
        return;
    }
    if (percentShown) percentShown(percent);
    if (pill->property("shownPercent").toInt() == percent && pill->isVisible()) return;
    pill->setProperty("shownPercent", percent);
    // The pill starts after the logo and the signature, so that it and its percentage
    // lie over the empty part of the strip; its room ends at the pause button (or 170
    // before the strip's end without one).
    const int left = PillLeft();
    if (!pill->isVisible()) {
        pill->setGeometry(left, 5, 0, 25);
        pill->setVisible(true);
    } else {
        pill->move(left, 5);
    }
    pill->raise();
    ShowPauseButton(run_.IsEffectRunning() && !run_.batchRunning.load());
    const int right = pauseButton->isVisible() ? pauseButton->x() - 8 : strip_.width() - 170;
    const int room = std::max(0, right - left);
    const int w = std::max(0, room * percent / 100);
    // The percentage rides the pill's right end, inside the pill.
    if (w >= kPercentMinPill) {
        percentLabel->setText(QStringLiteral("%1%").arg(percent));
        const int labelWidth = std::min(kPercentWidth, w);
        if (!percentLabel->isVisible()) {
            percentLabel->setGeometry(left + pill->width() - labelWidth, 5, labelWidth, 25);
            labelFade->stop();
            labelOpacity->setOpacity(0);
            percentLabel->setVisible(true);
            labelFade->setStartValue(0.0);
            labelFade->setEndValue(1.0);
            labelFade->start();
        } else {
            percentLabel->setGeometry(percentLabel->x(), 5, labelWidth, 25);
        }
        percentLabel->raise();
        labelGlide->stop();
        labelGlide->setStartValue(percentLabel->x());
        labelGlide->setEndValue(left + w - labelWidth);
        labelGlide->start();
    } else {
        labelGlide->stop();
        percentLabel->hide();
    }
    widthGlide->stop();
    widthGlide->setStartValue(pill->width());
    widthGlide->setEndValue(w);
    widthGlide->start();
}

void ProgressDisplay::Hide() {
    for (QVariantAnimation* a : {widthGlide, labelGlide, labelFade}) a->stop();
    pill->hide();
    pill->resize(0, pill->height());
    pill->setProperty("shownPercent", -1);
    percentLabel->hide();
    labelOpacity->setOpacity(1);
    percentLabel->clear();
    ShowPauseButton(false);
    // An effect's own end of progress comes before its full run has installed the
    // result; that run ends the running state itself once the result is in.
    if (!FullRunResultPending()) run_.currentEffectNumber = -1;
}

int ProgressDisplay::PillLeft() const {
    int left = 12;
    for (const QWidget* w : {static_cast<const QWidget*>(strip_.logo), static_cast<const QWidget*>(strip_.signature)})
        if (w && w->isVisible()) left = std::max(left, w->geometry().right() + 1 + kPillGap);
    return left;
}

void ProgressDisplay::ShowOfRun(int percent, uint64_t run) {
    if (run != 0 && run != run_.runSerial.load()) return;
    Show(percent);
}

void ProgressDisplay::ShowPauseButton(bool show) {
    if (show && !pauseButton->isVisible()) {
        pauseLabel->setText(Translate(QStringLiteral("Pause")));
        pauseButton->setToolTip(Translate(QStringLiteral("Pause processing (Esc)")));
        pauseLabel->adjustSize();
        PlacePauseButton();
        pauseButton->SetFillColor(ToQColor(ThemeColor(0x26FFFFFFu)));
    }
    pauseButton->setVisible(show);
    if (show) pauseButton->raise();
}

void ProgressDisplay::PlacePauseButton() {
    // Right of the progress pill, 21 before the theme icon.
    const int r = strip_.ThemeIcon()->x() - 21;
    const int contentW = 15 + pauseLabel->width();
    const int w = contentW + 19;
    pauseButton->setGeometry(r - w, (strip_.height() - 23) / 2 + 2, w, 23);
    const int iconX = (w - contentW) / 2;
    pauseIcon->setGeometry(iconX, 6, 10, 10);
    pauseLabel->move(iconX + 15, (23 - pauseLabel->height()) / 2);
}

void ProgressDisplay::ApplyTheme() {
    // The pill is white in both themes, its percentage dark slate.
    pill->SetFillColor(ToQColor(0xCCFFFFFF));
    QPalette pal = percentLabel->palette();
    pal.setColor(QPalette::WindowText, ToQColor(0xFF2A3744));
    percentLabel->setPalette(pal);
}

bool ProgressDisplay::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (watched == pauseButton) {
        if (type == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            emit pauseClicked();
            return true;
        }
        if (type == QEvent::Enter || type == QEvent::Leave)
            pauseButton->SetFillColor(ToQColor(ThemeColor(type == QEvent::Enter ? 0x4DFFFFFFu : 0x26FFFFFFu)));
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tq
