/*
 * Builds a small card that stays hidden until an update check finds a newer version, and runs that
 * check. Check fetches and judges on a pool thread, then queues the outcome to the application
 * object's thread, where Show either fills and raises the card or emits the notice. Both of the
 * card's buttons hide it again. The window, the prompts and the run state are held by pointer or
 * reference, so they have to outlive the box.
 */
#include "app/dialogs/update_box.h"

#include "app/shell/prompts.h"
#include "app/shell/svg_icon.h"
#include "app/shell/theme.h"
#include "app/shell/ui_translation.h"
#include "app/shell/window_widgets.h"
#include "core/maker_site.h"
#include "core/theme_colors.h"
#include "core/translation.h"
#include "workflow/run_state.h"

#include <QCoreApplication>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QUrl>

#include <cmath>

namespace tq {

UpdateBox::UpdateBox(QWidget* window, Prompts& prompts, const RunState& run)
    : RoundedRect(window, QStringLiteral("updateBox")), window_(window), prompts_(prompts), run_(run) {
    // Both hooks are plain function members, so they can be swapped after construction; Check
    // reads fetcher afresh at each call.
    startCheck = [this](bool manual) { Check(manual); };
    fetcher = [] { return FetchHttps(VersionFileUrl(MakerHostName())); };
    setFixedSize(369, 210);
    FitTextsWhenShown(this);
    cornerRadius = 15;
    auto* inner = new RoundedRect(this, QStringLiteral("updateBoxPlate"));
    inner->setGeometry(0, 0, 369, 210);
    inner->cornerRadius = 15;
    inner->SetFillColor(ToQColor(0xFF314158));
    auto* shadow = new QGraphicsDropShadowEffect(inner);
    // The shadow falls 4 px along the 45 degree diagonal, about 2.83 px right and 2.83 px down.
    shadow->setOffset(4 * std::cos(M_PI / 4), 4 * std::sin(M_PI / 4));
    shadow->setBlurRadius(12);
    shadow->setColor(QColor(0, 0, 0, 204));
    inner->setGraphicsEffect(shadow);
    message = new QLabel(this);
    message->setObjectName(QStringLiteral("updateMessage"));
    message->setGeometry(24, 16, 321, 129);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    message->setStyleSheet(QStringLiteral("QLabel { font-size: 14px; color: #FFFFFF; }"));
    message->setProperty(kThemeSkipProperty, true);
    cancelButton = MakeCardButton(this, QStringLiteral("cancelUpdateButton"), Translate(QStringLiteral("Cancel")),
                                  QRect(23, 161, 97, 33), false);
    // The nine leading spaces push the host name clear of the globe, which covers x 12 to 32 of
    // the button.
    visitButton = MakeCardButton(this, QStringLiteral("visitSiteButton"), QStringLiteral("         ") + MakerHostName(),
                                 QRect(152, 161, 193, 33), false);
    visitButton->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding-left: 4px; font-size: 13px; }"));
    auto* globe = new QLabel(visitButton);
    globe->setObjectName(QStringLiteral("updateGlobe"));
    globe->setGeometry(12, 6, 20, 20);
    globe->setAttribute(Qt::WA_TransparentForMouseEvents);
    globe->setPixmap(SvgIconPixmap(QStringLiteral("globe"), 0xFFD5D5D5, 20));
    connect(cancelButton, &QPushButton::clicked, this, &QWidget::hide);
    connect(visitButton, &QPushButton::clicked, this, [this] {
        hide();
        prompts_.OpenAddress(QUrl(QStringLiteral("https://") + MakerHostName() + QStringLiteral("/")));
    });
    hide();
}

void UpdateBox::Check(bool manual) {
    // Copies are taken on the calling thread: the pool thread runs the copied fetcher and does not
    // touch the box, which may be gone by then.
    const VersionFetcher fetch = fetcher;
    const QPointer<UpdateBox> self(this);
    const RunState* run = &run_;
    QThreadPool::globalInstance()->start([fetch, self, run, manual] {
        VersionFetch got;
        try {
            if (fetch) got = fetch();
        } catch (...) {
            // An exception must not leave the pool thread's function, so a fetch that throws is
            // judged from a default VersionFetch, just as an empty fetcher is.
            got = VersionFetch{};  // failed
        }
        const UpdateCheckOutcome outcome = DecideUpdateCheck(manual, got);
        if (outcome.kind == UpdateCheckOutcome::Nothing) return;
        QMetaObject::invokeMethod(
            qApp,
            [self, run, outcome, manual] {
                // The box can vanish while the answer waits in the queue, so self is tested here,
                // right before use, and ahead of reading run.
                if (QCoreApplication::closingDown() || !self || run->destroying.load()) return;
                self->Show(outcome, manual);
            },
            Qt::QueuedConnection);
    });
}

void UpdateBox::Show(const UpdateCheckOutcome& outcome, bool manual) {
    if (outcome.kind == UpdateCheckOutcome::NewVersion) {
        const QString crlf = QStringLiteral("\r\n");
        // Each %s is filled after the lookup, so those translation keys are the same for every
        // version number. The last sentence differs: the host name is part of its key.
        message->setText(
            Translate(QStringLiteral("Version %s is available.")).replace(QStringLiteral("%s"), outcome.remoteVersion) +
            crlf +
            Translate(QStringLiteral("You are currently using %s.")).replace(QStringLiteral("%s"), outcome.localVersion) +
            crlf + crlf +
            Translate(QStringLiteral("Would you like to visit ") + MakerHostName() + QStringLiteral(" to download it?")));
        // Worked out at each showing, so a changed window size counts the next time. In a 1280 by
        // 800 window the card lands at (455, 295).
        move((window_->width() - width()) / 2, (window_->height() - height()) / 2);
        show();
        raise();
        return;
    }
    const bool failed = outcome.kind == UpdateCheckOutcome::CouldNotCheck;
    emit notice(failed ? Translate(QStringLiteral("Could not check for updates. Check the Internet connection."))
                       : Translate(QStringLiteral("Tintoramique Maquetta is up to date")),
                manual);
}

} // namespace tq
