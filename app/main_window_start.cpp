// The main window's first show, its deferred initialisation, activation and the
// switch to full screen.
#include "app/main_window.h"
#include "app/dialogs/update_box.h"

#include "app/gallery/gallery_strip.h"

#include "app/shell/splash_window.h"
#include "app/shell/startup.h"
#include "core/advanced_settings.h"
#include "core/debug_log.h"
#include "core/languages.h"
#include "core/picture_repository.h"
#include "core/settings.h"
#include "core/translation.h"
#include "gfx/random.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>

#include <cmath>

namespace tq {

void MainWindow::SetCommandLine(const QStringList& argumentsAfterProgram) { FArguments = argumentsAfterProgram; }

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        FormShow();
    }
}

void MainWindow::FormShow() {
    DebugLogFmt(">>> FormShow begin (Transparency=%s)", testAttribute(Qt::WA_TranslucentBackground) ? "True" : "False");
    InitializationTimer->start();
    // The picture named on the command line opens now; a missing file is ignored.
    // Developer modes and "-psn" are not pictures.
    FStartupFile = StartupPictureFile(FArguments);
    if (!FStartupFile.isEmpty()) {
        DebugLog(QStringLiteral("FormShow: start-up file ") + FStartupFile);
        opening_->Load(FStartupFile);
    }
    if (Form2_) Form2_->hide();
    DebugLog(QStringLiteral("<<< FormShow done"));
}

void MainWindow::InitializationTimerTimer() {
    InitializationTimer->stop();
    DebugLog(QStringLiteral(">>> InitializationTimerTimer begin"));
    // 2. Chrome order and the title-bar controls.
    frame_->leftStrip->raise();
    frame_->rightStrip->raise();
    frame_->topStrip->raise();
    LayoutWindowButtons();
    // 3. Default texture: the repository's second texture.
    if (auto repo = Repository(); repo && repo->TextureList.Count() >= 2) {
        if (SharedPicture tex = repo->TextureList.Bitmap(1); tex && !tex->isNull()) choices_.textureBitmap = *tex;
    }
    // 4. Effect data.
    brushes_.globalCount = 40;
    // 6. The work area of the display that shows the window.
    if (QScreen* s = screen(); s && !isFullScreen()) setGeometry(s->availableGeometry());
    // 8. Full screen half a second later.
    FFullScreenTimer = new QTimer(this);
    FFullScreenTimer->setSingleShot(true);
    FFullScreenTimer->setInterval(500);
    connect(FFullScreenTimer, &QTimer::timeout, this, &MainWindow::DeferredEnterFullScreen);
    FFullScreenTimer->start();
    // 9. Gallery strip.
    gallery_->Reposition();
    // 10. Language: the saved one, else the system's, else English.
    const QString code = StartupLanguage(GetSetting(QStringLiteral("language"), QString()), SystemLanguageCode());
    SwitchLanguage(code);
    // 11-12. Categories collapsed; the selected effect shown in its list.
    for (int k = 0; k < 6; ++k) SetExpanderOpen(k, false);
    const int n = selection_.selectedEffectNumber;
    if (n >= 300 && n <= 399) ListBoxes[2]->setCurrentRow(n - 300);
    else if (n >= 500 && n <= 599) ListBoxes[4]->setCurrentRow(n - 500);
    else if (n >= 600 && n <= 699) ListBoxes[5]->setCurrentRow(n - 600);
    // 14. Silent update check: the draw is made whether or not the setting is on.
    const int draw = Random(100);
    if (ShouldStartSilentUpdateCheck(draw, AdvUpdateCheck)) {
        ++SilentUpdateChecksStarted;
        if (updateBox_->startCheck) updateBox_->startCheck(false);
    }
    Initialized = true;
    DebugLog(QStringLiteral("<<< InitializationTimerTimer done"));
}

void MainWindow::DeferredEnterFullScreen() {
    if (FFullScreenTimer) {
        FFullScreenTimer->stop();
        FFullScreenTimer->deleteLater();
    }
    if (!isFullScreen()) showFullScreen();
    FGalleryFixTimer = new QTimer(this);
    FGalleryFixTimer->setProperty("tag", 0);
    FGalleryFixTimer->setInterval(100);
    connect(FGalleryFixTimer, &QTimer::timeout, this, &MainWindow::DeferredFixGalleryAfterFullScreen);
    FGalleryFixTimer->start();
}

void MainWindow::DeferredFixGalleryAfterFullScreen() {
    gallery_->Reposition();
    if (!FGalleryFixTimer) return;
    const int tag = FGalleryFixTimer->property("tag").toInt() + 1;
    FGalleryFixTimer->setProperty("tag", tag);
    if (tag >= 25) {
        FGalleryFixTimer->stop();
        FGalleryFixTimer->deleteLater();
    }
}


void MainWindow::ToggleFullScreen() {
    if (isFullScreen()) showNormal();
    else showFullScreen();
}

void MainWindow::FormActivate() {
    LayoutWindowButtons();
    const bool maximised = isMaximized();
    for (QWidget* s : {frame_->topStrip, frame_->bottomStrip, frame_->leftStrip, frame_->rightStrip}) s->setVisible(!maximised);
    for (int k = 0; k < 5; ++k) ParamPercentLabels[k]->setText(QString::number(TrackBars[k]->value()));
    gallery_->Reposition();
}

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow()) FormActivate();
        else FormDeactivate();
    } else if (event->type() == QEvent::WindowStateChange) {
        LayoutWindowButtons();
    }
}

void MainWindow::TQLogoClick() {
    if (Form2_) Form2_->ShowOver(this);
}

} // namespace tq
