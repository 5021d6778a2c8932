/*
 * Runs two loosely coupled things: a message box that is shown and hidden but never rebuilt, and
 * an animated wisp of steam over a toolbar button. StartSteam is reached from the pointer entering
 * the button or from NoteImageSaved; it starts the clock and the timer, each SteamTick advances
 * the clock and asks for a repaint, and the steam widget reads its progress from that same clock.
 * When the clock reports the end, StopSteam halts the timer and hides the widget. Timer ticks and
 * filtered events are ignored once the run state says the program is being destroyed.
 */
#include "app/dialogs/donation_box.h"

#include "app/shell/prompts.h"
#include "app/shell/ui_translation.h"
#include "app/shell/window_widgets.h"
#include "core/maker_site.h"
#include "core/theme_colors.h"
#include "core/translation.h"
#include "workflow/run_state.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

// The leading spaces are part of the text handed to Translate, so they must stay here; Retranslate
// trims only the translated result.
const QString kDonateCaption = QStringLiteral("      Buy Orvek a coffee");

// The steam over the cup: three wisps rising and swaying, fading out at the top and
// at the sides.
class SteamBox : public QWidget {
public:
    // The clock is borrowed, not owned, and must stay alive as long as this widget can paint. The
    // widget overlaps the cup, so it lets mouse events through; otherwise it would take the cup's
    // clicks and hover.
    SteamBox(QWidget* parent, const SteamClock* clock) : QWidget(parent), clock_(clock) {
        setObjectName(QStringLiteral("steam"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const qreal dpr = devicePixelRatioF();
        // The wisps are drawn on a separate image because the side fade below reduces the alpha of
        // whatever is already there, which on the widget itself would include the background. At a
        // pixel ratio of 2 a 24 x 22 widget gets a 48 x 44 image, still drawn in widget units.
        QImage img(size() * dpr, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::transparent);
        const QRectF d(0, 0, width(), height());
        const QColor c = ToQColor(IsLightTheme() ? 0xFF3F4C5F : 0xFFE6EDF7);
        const double p = clock_->Progress();
        {
            // The inner scope ends this painter before the image is drawn to the widget.
            QPainter g(&img);
            g.setRenderHint(QPainter::Antialiasing);
            QLinearGradient vertical(d.center().x(), d.top(), d.center().x(), d.bottom());
            vertical.setColorAt(0, Qt::transparent);
            vertical.setColorAt(0.6, c);
            vertical.setColorAt(1, c);
            // Seven full turns for each 1.0 of progress. The phase is subtracted in the sine
            // below, so the wave travels towards larger t, which is upwards.
            const double phase = p * 7 * 2 * M_PI;
            for (int i = 0; i < 3; ++i) {
                // The wisps stand 5 apart around the centre: at a width of 24 they start from x =
                // 7, 12 and 17. The 2.1 radians between neighbours keep them from swaying in
                // unison.
                const double x0 = d.center().x() + (i - 1) * 5;
                const double phi = phase + 2.1 * i;
                QPainterPath path;
                for (int j = 0; j <= 16; ++j) {
                    // t runs from 0 at the bottom to 1 at the top, and the sway widens with it,
                    // from 0.4 to 2.6 to either side.
                    const double t = j / 16.0;
                    const QPointF pt(x0 + std::sin(t * 1.9 * 2 * M_PI - phi) * (0.4 + 2.2 * t), d.bottom() - t * d.height());
                    if (j == 0) path.moveTo(pt);
                    else path.lineTo(pt);
                }
                // The opacity swings between 0.6 and 0.8, out of step from wisp to wisp.
                g.setOpacity(0.7 + 0.1 * std::sin(p * 2 * M_PI + 1.3 * i));
                g.setPen(QPen(QBrush(vertical), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                g.drawPath(path);
            }
            // Fade towards the sides.
            g.setOpacity(1);
            // DestinationIn keeps the drawn pixels and multiplies them by the alpha of the fill,
            // so the white never shows. The middle fifth of the width stays at full strength.
            g.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            QLinearGradient across(d.left(), d.center().y(), d.right(), d.center().y());
            across.setColorAt(0, Qt::transparent);
            across.setColorAt(0.4, Qt::white);
            across.setColorAt(0.6, Qt::white);
            across.setColorAt(1, Qt::transparent);
            g.fillRect(d, across);
        }
        QPainter(this).drawImage(QPointF(0, 0), img);
    }

private:
    const SteamClock* clock_;
};

} // namespace

DonationBox::DonationBox(QWidget* host, QToolButton* cup, Prompts& prompts, const RunState& run)
    : RoundedRect(host, QStringLiteral("donationBox")), host_(host), cup_(cup), prompts_(prompts), run_(run) {
    setFixedSize(420, 300);
    FitTextsWhenShown(this);
    cornerRadius = 15;
    SetFillColor(ToQColor(0xFF2D3B51));
    message = new QLabel(this);
    message->setObjectName(QStringLiteral("donationMessage"));
    message->setGeometry(24, 40, 372, 190);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    message->setStyleSheet(QStringLiteral("QLabel { font-size: 13px; color: #D5D5D5; }"));
    closeBox = new RoundedRect(this, QStringLiteral("donationCloseBox"));
    closeBox->setGeometry(420 - 34, 8, 26, 26);
    closeBox->cornerRadius = 6;
    closeBox->setCursor(Qt::PointingHandCursor);
    auto* cross = new QLabel(QStringLiteral("\u00D7"), closeBox);
    cross->setGeometry(0, 0, 26, 26);
    cross->setAlignment(Qt::AlignCenter);
    cross->setAttribute(Qt::WA_TransparentForMouseEvents);
    cross->setStyleSheet(QStringLiteral("QLabel { font-size: 18px; color: #D5D5D5; }"));
    cancelButton = MakeCardButton(this, QStringLiteral("cancelDonationButton"), Translate(QStringLiteral("Cancel")),
                                  QRect(24, 248, 130, 34), false);
    donateButton = MakeCardButton(this, QStringLiteral("donateButton"), QString(), QRect(170, 248, 226, 34), true);
    // The message and the donation button are written in the language shown by
    // Retranslate; the window's translation walk leaves them alone.
    message->setProperty("noTranslate", true);
    donateButton->setProperty("noTranslate", true);
    Retranslate();
    connect(cancelButton, &QPushButton::clicked, this, &DonationBox::Cancel);
    connect(donateButton, &QPushButton::clicked, this, &DonationBox::Donate);
    // A child that was not hidden explicitly would appear together with its host; Open is what
    // shows the box.
    hide();

    steamTimer = new QTimer(this);
    steamTimer->setObjectName(QStringLiteral("steamTimer"));
    steamTimer->setInterval(SteamClock::kTickMs);
    connect(steamTimer, &QTimer::timeout, this, &DonationBox::SteamTick);
    // The steam is a sibling of the cup, so the cup's own x and y can be used to place it.
    steam = new SteamBox(cup->parentWidget(), &steamClock);
    steam->setGeometry(cup->x() + 7, cup->y() - 6, 24, 22);
    // Installed only after the timer and the steam exist, because an Enter event leads to
    // StartSteam, which uses both.
    cup->installEventFilter(this);
    closeBox->installEventFilter(this);
    StopSteam();
}

void DonationBox::Retranslate() {
    // Each paragraph is looked up on its own, so the pieces must match the translated texts
    // exactly; the blank lines are added outside them.
    message->setText(
        Translate(QStringLiteral("Tintoramique Maquetta is free - for personal and commercial work, no watermark, no "
                                 "attribution. It stays that way because a small number of users chip in from time to time.")) +
        QStringLiteral("\n\n") +
        Translate(QStringLiteral("If you had fun with it, you can buy its author a coffee through an online payment "
                                 "service - no account needed.")) +
        QStringLiteral("\n\n") + Translate(QStringLiteral("Happy Tintoramiquing!")));
    // The list's caption leaves room for an icon the button does not show.
    donateButton->setText(Translate(kDonateCaption).trimmed());
}

void DonationBox::FitEveryLanguage() {
    // The buttons as wide as their captions in any language; the box grows with them.
    const int cancelWidth = std::max(130, ButtonWidthForEveryLanguage(cancelButton, QStringLiteral("Cancel")));
    const int donateWidth = std::max(226, ButtonWidthForEveryLanguage(donateButton, kDonateCaption));
    // Margin, button, gap, button, margin: the smallest widths give 24 + 130 + 16 + 226 + 24 =
    // 420, the constructor's size. A donation button of 300 makes the box 494 wide and moves the
    // close box to x = 460. The height never changes.
    const int w = std::max(420, 24 + cancelWidth + 16 + donateWidth + 24);
    setFixedSize(w, height());
    message->setGeometry(24, 40, w - 48, 190);
    closeBox->move(w - 34, 8);
    cancelButton->setGeometry(24, 248, cancelWidth, 34);
    donateButton->setGeometry(24 + cancelWidth + 16, 248, donateWidth, 34);
}

void DonationBox::Open() {
    Retranslate();
    // Must come before the move, since centring uses the final width: in a host 1000 wide, a box
    // of 420 lands at x = 290.
    FitEveryLanguage();
    move(host_->width() / 2 - width() / 2, host_->height() / 2 - height() / 2);
    show();
    raise();
    donateButton->setFocus();
}

void DonationBox::Donate() {
    prompts_.OpenAddress(QUrl(QStringLiteral("https://") + MakerHostName() + QStringLiteral("/donate")));
    hide();
}

void DonationBox::Cancel() { hide(); }

void DonationBox::NoteImageSaved() {
    // CountSavedPicture both counts and returns the total, so it has to be called for every save,
    // not just when steam is due.
    if (CountSavedPicture() % SteamClock::kEveryNthSave == 0) StartSteam(SteamClock::kEveryNthSaveMs);
}

void DonationBox::StartSteam(int ms) {
    if (steamClock.Start(ms)) steam->show();
    // Raised on each start, so that it lies above the cup it overlaps.
    steam->raise();
    steamTimer->start();
}

void DonationBox::StopSteam() {
    steamClock.Stop();
    steamTimer->stop();
    steam->hide();
}

void DonationBox::SteamTick() {
    if (run_.destroying.load()) return;  // the close serves the event loop while it waits
    // The clock is told whether background work is running and decides itself what that means for
    // the animation; a false result means it is over.
    if (!steamClock.Tick(run_.IsBackgroundWorkRunning())) {
        StopSteam();
        return;
    }
    steam->update();
}

bool DonationBox::eventFilter(QObject* watched, QEvent* event) {
    if (run_.destroying.load()) return false;
    // Hover on the coffee button starts the steam; a click on the close box closes the box.
    if (watched == cup_ && event->type() == QEvent::Enter) StartSteam(SteamClock::kHoverMs);
    // A release of any mouse button counts, and it goes no further than this filter.
    if (watched == closeBox && event->type() == QEvent::MouseButtonRelease) {
        Cancel();
        return true;
    }
    return false;
}

} // namespace tq
