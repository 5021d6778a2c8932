// The main window's dialogs: the advanced settings, the update check with its box and
// notice, the donation box with the cup's steam, help, and the contour colour window's
// pipette.
#include "app/main_window.h"

#include "app/dialogs/advanced_settings_dialog.h"
#include "app/dialogs/canvas_colour_dialog.h"
#include "app/dialogs/donation_box.h"
#include "app/dialogs/help_pages.h"
#include "app/dialogs/update_box.h"
#include "app/effects/contour_color_window.h"
#include "app/shell/screen_pipette.h"
#include "app/shell/status_toast.h"
#include "core/theme_colors.h"

#include <QLabel>
#include <QToolButton>

namespace tq {

void MainWindow::WireShellDialogs() {
    if (!AskCanvasColor)
        AskCanvasColor = [this](uint32_t& colour) { return ShowCanvasColorWindow(this, prompts_.runModal, colour); };
    // The new-version box, centred over the window when shown; other answers are notices.
    updateBox_ = new UpdateBox(this, prompts_, run_);
    connect(updateBox_, &UpdateBox::notice, this,
            [this](const QString& text, bool manual) { ShowFadingNotice(mainBar_->toastLabel, text, manual); });
    // The donation box, centred in the work area when shown; the coffee button steams.
    donationBox_ = new DonationBox(workspace_->host, mainBar_->coffeeButton, prompts_, run_);
    connect(saving_, &PictureSaving::saved, donationBox_, &DonationBox::NoteImageSaved);
    connect(mainBar_->helpButton, &QToolButton::clicked, this, &MainWindow::SpeedButton8Click);
    connect(mainBar_->coffeeButton, &QToolButton::clicked, this, &MainWindow::SpeedButton9Click);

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
}

void MainWindow::AdvancedMIClick() { ShowAdvancedSettings(this, prompts_.runModal, [this] { RequestEffectPreview(); }); }

void MainWindow::SpeedButton9Click() {
    if (ManualBrushOpen()) return;
    donationBox_->Open();
}

void MainWindow::SpeedButton8Click() { OpenHelp(prompts_); }

} // namespace tq
