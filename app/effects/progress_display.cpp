#include "app/effects/progress_display.h"

#include "app/shell/rounded_rect.h"
#include "app/shell/svg_icon.h"
#include "app/shell/title_bar.h"
#include "app/shell/window_widgets.h"
#include "core/theme_colors.h"
#include "core/translation.h"
#include "gfx/main_thread.h"
#include "workflow/run_state.h"

#include <QLabel>
#include <QMetaObject>
#include <QMouseEvent>
#include <QToolButton>

#include <algorithm>

namespace tq {

namespace {

constexpr int kPercentWidth = 60;    // the percentage's box at the pill's end
constexpr int kPercentMinPill = 50;  // the narrowest pill that shows it
constexpr int kPercentPadding = 10;  // between the text and the pill's round end
constexpr int kPillGap = 12;         // between the signature and the pill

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
        pill->hide();
        pill->setProperty("shownPercent", -1);
        percentLabel->hide();
        percentLabel->clear();
        ShowPauseButton(false);
        run_.currentEffectNumber = -1;
        return;
    }
    if (pill->property("shownPercent").toInt() == percent && pill->isVisible()) return;
    pill->setProperty("shownPercent", percent);
    ShowPauseButton(run_.IsEffectRunning() && !run_.batchRunning.load());
    // The pill starts after the logo and the signature, so that it and its percentage
    // lie over the empty part of the strip; its room ends at the pause button (or 170
    // before the strip's end without one).
    const int left = PillLeft();
    const int right = pauseButton->isVisible() ? pauseButton->x() - 8 : strip_.width() - 170;
    const int room = std::max(0, right - left);
    const int w = room * percent / 100;
    pill->setGeometry(left, 5, w, 25);
    pill->setVisible(true);
    pill->raise();
    // The percentage rides the pill's right end, inside the pill.
    percentLabel->setText(QStringLiteral("%1%").arg(percent));
    const int labelWidth = std::min(kPercentWidth, w);
    percentLabel->setGeometry(left + w - labelWidth, 5, labelWidth, 25);
    percentLabel->setVisible(w >= kPercentMinPill);
    percentLabel->raise();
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
