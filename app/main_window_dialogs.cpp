// The main window's small services: the advanced settings and canvas colour dialogs,
// the update check's box and notice, the donation box, the coffee cup's steam and help.
#include "app/dialogs/advanced_settings_dialog.h"
#include "app/dialogs/canvas_colour_dialog.h"
#include "app/effects/contour_color_window.h"
#include "app/main_window.h"
#include "app/shell/screen_pipette.h"
#include "app/shell/svg_icon.h"
#include "app/shell/theme.h"
#include "app/shell/ui_translation.h"
#include "app/shell/toast_pop.h"
#include "core/help_archive.h"
#include "core/maker_site.h"
#include "core/settings.h"
#include "core/theme_colors.h"
#include "core/translation.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPauseAnimation>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSequentialAnimationGroup>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>

#include <cmath>

namespace tq {

namespace {

QString MakerAddress(const QString& path) { return QStringLiteral("https://") + MakerHostName() + path; }

QToolButton* FindBarButton(const std::vector<QToolButton*>& buttons, const char* name) {
    for (QToolButton* b : buttons)
        if (b->objectName() == QLatin1String(name)) return b;
    return nullptr;
}

QPushButton* CardButton(QWidget* parent, const QString& name, const QString& text, QRect geometry, bool primary) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setGeometry(geometry);
    b->setCursor(Qt::PointingHandCursor);
    b->setProperty(kStyleLookupProperty, primary ? QStringLiteral("primarybuttonstyle") : QStringLiteral("mybuttonstyle"));
    auto* shadow = new QGraphicsDropShadowEffect(b);
    shadow->setOffset(3 * std::cos(M_PI / 4), 3 * std::sin(M_PI / 4));
    shadow->setBlurRadius(6);
    shadow->setColor(QColor(0, 0, 0, 128));
    b->setGraphicsEffect(shadow);
    return b;
}

// The steam over the cup: three wisps rising and swaying, fading out at the top and
// at the sides.
class SteamBox : public QWidget {
public:
    SteamBox(QWidget* parent, const SteamClock* clock) : QWidget(parent), clock_(clock) {
        setObjectName(QStringLiteral("steam"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const qreal dpr = devicePixelRatioF();
        QImage img(size() * dpr, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::transparent);
        const QRectF d(0, 0, width(), height());
        const QColor c = ToQColor(IsLightTheme() ? 0xFF3F4C5F : 0xFFE6EDF7);
        const double p = clock_->Progress();
        {
            QPainter g(&img);
            g.setRenderHint(QPainter::Antialiasing);
            QLinearGradient vertical(d.center().x(), d.top(), d.center().x(), d.bottom());
            vertical.setColorAt(0, Qt::transparent);
            vertical.setColorAt(0.6, c);
            vertical.setColorAt(1, c);
            const double phase = p * 7 * 2 * M_PI;
            for (int i = 0; i < 3; ++i) {
                const double x0 = d.center().x() + (i - 1) * 5;
                const double phi = phase + 2.1 * i;
                QPainterPath path;
                for (int j = 0; j <= 16; ++j) {
                    const double t = j / 16.0;
                    const QPointF pt(x0 + std::sin(t * 1.9 * 2 * M_PI - phi) * (0.4 + 2.2 * t), d.bottom() - t * d.height());
                    if (j == 0) path.moveTo(pt);
                    else path.lineTo(pt);
                }
                g.setOpacity(0.7 + 0.1 * std::sin(p * 2 * M_PI + 1.3 * i));
                g.setPen(QPen(QBrush(vertical), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                g.drawPath(path);
            }
            // Fade towards the sides.
            g.setOpacity(1);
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

// Hover on the coffee button starts the steam; a click on the donation box's close
// box closes it. Owned by the window's members, so it is gone before the window's
// widgets are.
class ShellDialogsFilter : public QObject {
public:
    ShellDialogsFilter(MainWindow* form, QObject* cup, QObject* closeBox) : form_(form), cup_(cup), close_(closeBox) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (form_->Destroying()) return false;
        if (watched == cup_ && event->type() == QEvent::Enter) form_->StartSteam(SteamClock::kHoverMs);
        if (watched == close_ && event->type() == QEvent::MouseButtonRelease) {
            form_->CancelCoffeeButtonClick();
            return true;
        }
        return false;
    }

private:
    MainWindow* form_;
    QObject* cup_;
    QObject* close_;
};

} // namespace

void MainWindow::WireShellDialogs() {
    if (!AskCanvasColor) AskCanvasColor = [this](uint32_t& colour) { return ShowCanvasColorWindow(this, prompts_.runModal, colour); };
    Check4UpdateHook = [this](bool manual) { Check4Update(manual); };
    UpdateFetcher = [] { return FetchHttps(VersionFileUrl(MakerHostName())); };

    // The new-version box, centred over the window when shown.
    Check4UpdateRect = new RoundedRect(this, QStringLiteral("Check4UpdateRect"));
    Check4UpdateRect->setFixedSize(369, 210);
    FitTextsWhenShown(Check4UpdateRect);
    Check4UpdateRect->cornerRadius = 15;
    auto* inner = new RoundedRect(Check4UpdateRect, QStringLiteral("Check4UpdateInner"));
    inner->setGeometry(0, 0, 369, 210);
    inner->cornerRadius = 15;
    inner->SetFillColor(ToQColor(0xFF314158));
    auto* shadow = new QGraphicsDropShadowEffect(inner);
    shadow->setOffset(4 * std::cos(M_PI / 4), 4 * std::sin(M_PI / 4));
    shadow->setBlurRadius(12);
    shadow->setColor(QColor(0, 0, 0, 204));
    inner->setGraphicsEffect(shadow);
    Check4UpdateText = new QLabel(Check4UpdateRect);
    Check4UpdateText->setObjectName(QStringLiteral("Check4UpdateText"));
    Check4UpdateText->setGeometry(24, 16, 321, 129);
    Check4UpdateText->setWordWrap(true);
    Check4UpdateText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Check4UpdateText->setStyleSheet(QStringLiteral("QLabel { font-size: 14px; color: #FFFFFF; }"));
    Check4UpdateText->setProperty(kThemeSkipProperty, true);
    CancelUpdate = CardButton(Check4UpdateRect, QStringLiteral("CancelUpdate"), Translate(QStringLiteral("Cancel")),
                              QRect(23, 161, 97, 33), false);
    BtnUpdate = CardButton(Check4UpdateRect, QStringLiteral("BtnUpdate"), QStringLiteral("         ") + MakerHostName(),
                           QRect(152, 161, 193, 33), false);
    BtnUpdate->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding-left: 4px; font-size: 13px; }"));
    auto* globe = new QLabel(BtnUpdate);
    globe->setObjectName(QStringLiteral("UpdateGlobe"));
    globe->setGeometry(12, 6, 20, 20);
    globe->setAttribute(Qt::WA_TransparentForMouseEvents);
    globe->setPixmap(SvgIconPixmap(QStringLiteral("globe"), 0xFFD5D5D5, 20));
    connect(CancelUpdate, &QPushButton::clicked, this, &MainWindow::CancelUpdateClick);
    connect(BtnUpdate, &QPushButton::clicked, this, &MainWindow::BtnUpdateClick);
    Check4UpdateRect->hide();

    // The donation box, centred in the work area when shown.
    CoffeeRectangle = new RoundedRect(Layout2, QStringLiteral("CoffeeRectangle"));
    CoffeeRectangle->setFixedSize(420, 300);
    FitTextsWhenShown(CoffeeRectangle);
    CoffeeRectangle->cornerRadius = 15;
    CoffeeRectangle->SetFillColor(ToQColor(0xFF2D3B51));
    Text1 = new QLabel(CoffeeRectangle);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(24, 40, 372, 190);
    Text1->setWordWrap(true);
    Text1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Text1->setStyleSheet(QStringLiteral("QLabel { font-size: 13px; color: #D5D5D5; }"));
    CoffeeCloseBtn = new RoundedRect(CoffeeRectangle, QStringLiteral("CoffeeCloseBtn"));
    CoffeeCloseBtn->setGeometry(420 - 34, 8, 26, 26);
    CoffeeCloseBtn->cornerRadius = 6;
    CoffeeCloseBtn->setCursor(Qt::PointingHandCursor);
    auto* cross = new QLabel(QStringLiteral("\u00D7"), CoffeeCloseBtn);
    cross->setGeometry(0, 0, 26, 26);
    cross->setAlignment(Qt::AlignCenter);
    cross->setAttribute(Qt::WA_TransparentForMouseEvents);
    cross->setStyleSheet(QStringLiteral("QLabel { font-size: 18px; color: #D5D5D5; }"));
    CancelCoffeeButton = CardButton(CoffeeRectangle, QStringLiteral("CancelCoffeeButton"),
                                    Translate(QStringLiteral("Cancel")), QRect(24, 248, 130, 34), false);
    BuyCoffeeButton = CardButton(CoffeeRectangle, QStringLiteral("BuyCoffeeButton"),
                                 Translate(QStringLiteral("Buy me a coffee")), QRect(170, 248, 226, 34), true);
    connect(CancelCoffeeButton, &QPushButton::clicked, this, &MainWindow::CancelCoffeeButtonClick);
    connect(BuyCoffeeButton, &QPushButton::clicked, this, &MainWindow::BuyCoffeeButtonClick);
    CoffeeRectangle->hide();

    // The coffee button, its steam and the help button.
    QToolButton* cup = FindBarButton(mainBar_->CommandButtons(), "coffeeButton");
    QToolButton* help = FindBarButton(mainBar_->CommandButtons(), "helpButton");
    if (help) connect(help, &QToolButton::clicked, this, &MainWindow::SpeedButton8Click);
    FSteamTimer = new QTimer(this);
    FSteamTimer->setObjectName(QStringLiteral("FSteamTimer"));
    FSteamTimer->setInterval(SteamClock::kTickMs);
    connect(FSteamTimer, &QTimer::timeout, this, &MainWindow::SteamTimerTick);
    if (cup) {
        connect(cup, &QToolButton::clicked, this, &MainWindow::SpeedButton9Click);
        steam = new SteamBox(cup->parentWidget(), &FSteam);
        steam->setGeometry(cup->x() + 7, cup->y() - 6, 24, 22);
    }
    FShellDialogsFilter = std::make_unique<ShellDialogsFilter>(this, cup, CoffeeCloseBtn);
    if (cup) cup->installEventFilter(FShellDialogsFilter.get());
    CoffeeCloseBtn->installEventFilter(FShellDialogsFilter.get());

    // The contour colour window's pipette, in its title strip; the pick keeps the
    // colour's opacity.
    if (contourColorWindow) {
        PipetteButton* pipette = CreatePipetteButton(
            contourColorWindow, 12, 8, 26, [this] { return AlphaColor(options_.contourColor); },
            [this](AlphaColor c) {
                const uint32_t argb = (options_.contourColor & 0xFF000000u) | (c & 0x00FFFFFFu);
                contourColorWindow->SetColor(argb);
                ContourColorChanged(argb);
            });
        if (pipette) pipette->SetColors(ThemeTextColor(0xFFD5D5D5), ThemeTextColor(0xFFD5D5D5));
    }
    StopSteam();
}

// ---------------------------------------------------------------------------------
// Advanced settings

void MainWindow::AdvancedMIClick() { ShowAdvancedSettings(this, prompts_.runModal, [this] { RequestEffectPreview(); }); }

// ---------------------------------------------------------------------------------
// Update check

void MainWindow::Check4Update(bool manual) {
    const VersionFetcher fetch = UpdateFetcher;
    const QPointer<MainWindow> self(this);
    QThreadPool::globalInstance()->start([fetch, self, manual] {
        VersionFetch got;
        try {
            if (fetch) got = fetch();
        } catch (...) {
            got = VersionFetch{};  // failed
        }
        const UpdateCheckOutcome outcome = DecideUpdateCheck(manual, got);
        if (outcome.kind == UpdateCheckOutcome::Nothing) return;
        QMetaObject::invokeMethod(
            qApp,
            [self, outcome, manual] {
                if (QCoreApplication::closingDown() || !self || self->Destroying()) return;
                self->ShowUpdateOutcome(outcome, manual);
            },
            Qt::QueuedConnection);
    });
}

void MainWindow::ShowUpdateOutcome(const UpdateCheckOutcome& outcome, bool manual) {
    if (outcome.kind == UpdateCheckOutcome::NewVersion) {
        const QString crlf = QStringLiteral("\r\n");
        Check4UpdateText->setText(
            Translate(QStringLiteral("Version %s is available.")).replace(QStringLiteral("%s"), outcome.remoteVersion) +
            crlf +
            Translate(QStringLiteral("You are currently using %s.")).replace(QStringLiteral("%s"), outcome.localVersion) +
            crlf + crlf +
            Translate(QStringLiteral("Would you like to visit ") + MakerHostName() + QStringLiteral(" to download it?")));
        Check4UpdateRect->move((width() - Check4UpdateRect->width()) / 2, (height() - Check4UpdateRect->height()) / 2);
        Check4UpdateRect->show();
        Check4UpdateRect->raise();
        return;
    }
    // The fading notice.
    const bool failed = outcome.kind == UpdateCheckOutcome::CouldNotCheck;
    mainBar_->toastLabel->setText(failed ? Translate(QStringLiteral("Could not check for updates. Check the Internet connection."))
                               : Translate(QStringLiteral("Tintoramique Maquetta is up to date")));
    auto* opacity = qobject_cast<QGraphicsOpacityEffect*>(mainBar_->toastLabel->graphicsEffect());
    if (!opacity) {
        opacity = new QGraphicsOpacityEffect(mainBar_->toastLabel);
        mainBar_->toastLabel->setGraphicsEffect(opacity);
    }
    opacity->setOpacity(1);
    QColor colour = ToQColor(ThemeTextColor(0xFFD5D5D5));
    QFont f = mainBar_->toastLabel->font();
    f.setBold(manual);
    if (manual) colour = ToQColor(IsLightTheme() ? 0xFF0E7490 : 0xFF61B9D2);
    mainBar_->toastLabel->setFont(f);
    QPalette pal = mainBar_->toastLabel->palette();
    pal.setColor(QPalette::WindowText, colour);
    mainBar_->toastLabel->setPalette(pal);
    mainBar_->toastLabel->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: %2; }")
                                  .arg(colour.name(), manual ? QStringLiteral("bold") : QStringLiteral("normal")));
    // A manual check's answer pops: 1.8 times larger, springing back over 1.2 s.
    if (manual) StartToastPop(mainBar_->toastLabel, colour, 1.8, 1200);
    else
        for (auto* pop : mainBar_->toastLabel->findChildren<QAbstractAnimation*>(QStringLiteral("ToastScale"))) pop->stop();

    // A newer notice replaces one still fading.
    for (auto* old : mainBar_->toastLabel->findChildren<QSequentialAnimationGroup*>(QStringLiteral("ToastAnimation"))) {
        old->stop();
        old->deleteLater();
    }
    auto* group = new QSequentialAnimationGroup(mainBar_->toastLabel);
    group->setObjectName(QStringLiteral("ToastAnimation"));
    group->addPause(2000);
    auto* fade = new QPropertyAnimation(opacity, "opacity", group);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setDuration(manual ? 5000 : 3000);
    group->addAnimation(fade);
    QPointer<QLabel> label(mainBar_->toastLabel);
    connect(group, &QAbstractAnimation::finished, mainBar_->toastLabel, [label, opacity, group] {
        group->deleteLater();
        if (!label) return;
        label->clear();
        opacity->setOpacity(1);
        label->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: normal; }")
                                 .arg(ToQColor(ThemeTextColor(0xFFD5D5D5)).name()));
    });
    group->start();
}

void MainWindow::CancelUpdateClick() { Check4UpdateRect->hide(); }

void MainWindow::BtnUpdateClick() {
    Check4UpdateRect->hide();
    prompts_.OpenAddress(QUrl(MakerAddress(QStringLiteral("/"))));
}

// ---------------------------------------------------------------------------------
// Donation box

void MainWindow::SpeedButton9Click() {
    if (ManualBrushOpen()) return;
    Text1->setText(
        Translate(QStringLiteral("Tintoramique Maquetta is free - for personal and commercial work, no watermark, no "
                                 "attribution. It stays that way because a small number of users chip in from time to time.")) +
        QStringLiteral("\n\n") +
        Translate(QStringLiteral("If you had fun with it, you can buy its author a coffee through an online payment "
                                 "service - no account needed.")) +
        QStringLiteral("\n\n") + Translate(QStringLiteral("Happy Tintoramiquing!")));
    CoffeeRectangle->move(Layout2->width() / 2 - CoffeeRectangle->width() / 2,
                          Layout2->height() / 2 - CoffeeRectangle->height() / 2);
    CoffeeRectangle->show();
    CoffeeRectangle->raise();
    BuyCoffeeButton->setFocus();
}

void MainWindow::BuyCoffeeButtonClick() {
    prompts_.OpenAddress(QUrl(MakerAddress(QStringLiteral("/donate"))));
    CoffeeRectangle->hide();
}

void MainWindow::CancelCoffeeButtonClick() { CoffeeRectangle->hide(); }

// ---------------------------------------------------------------------------------
// Steam

void MainWindow::StartSteam(int ms) {
    if (!steam) return;
    if (FSteam.Start(ms)) steam->show();
    steam->raise();
    FSteamTimer->start();
}

void MainWindow::StopSteam() {
    FSteam.Stop();
    if (FSteamTimer) FSteamTimer->stop();
    if (steam) steam->hide();
}

void MainWindow::SteamTimerTick() {
    if (Destroying()) return;  // the close serves the event loop while it waits
    if (!FSteam.Tick(IsBackgroundWorkRunning())) {
        StopSteam();
        return;
    }
    if (steam) steam->update();
}

// ---------------------------------------------------------------------------------
// Help

void MainWindow::SpeedButton8Click() {
    const QString documents = QFileInfo(SettingsFolder()).absolutePath();
    QByteArray archive;
    QFile resource(QStringLiteral(":/help/TINTORAMIQUE_HELP"));
    if (resource.open(QIODevice::ReadOnly)) archive = resource.readAll();
    const QString page = PrepareHelpPage(archive, documents, MakerAddress(QStringLiteral("/help")));
    if (page.startsWith(QLatin1String("https:"))) prompts_.OpenAddress(QUrl(page));
    else prompts_.OpenAddress(QUrl::fromLocalFile(page));
}

} // namespace tq
