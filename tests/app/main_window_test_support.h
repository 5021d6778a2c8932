#pragma once
// A main window for tests: settings in a temporary folder, questions answered by the
// test, message boxes recorded. Every room's parts are known to the tests.
#include "app/main_window.h"
#include "app/brushes/brush_optimizer_panel.h"
#include "app/brushes/brush_picker_panel.h"
#include "app/canvas/canvas_box.h"
#include "app/canvas/canvas_copies.h"
#include "app/canvas/canvas_pointer_tool.h"
#include "app/canvas/crop_command.h"
#include "app/canvas/crop_tool.h"
#include "app/canvas/fine_rotate_window.h"
#include "app/canvas/fine_rotation_dial.h"
#include "app/canvas/fine_rotation_tool.h"
#include "app/canvas/overlay_drawing.h"
#include "app/canvas/overlay_tools.h"
#include "app/canvas/picture_geometry.h"
#include "app/canvas/picture_opening.h"
#include "app/canvas/picture_saving.h"
#include "app/canvas/picture_stage.h"
#include "app/canvas/text_tool.h"
#include "app/canvas/text_window.h"
#include "app/canvas/workspace_area.h"
#include "app/dialogs/advanced_settings_dialog.h"
#include "app/dialogs/canvas_colour_dialog.h"
#include "app/dialogs/donation_box.h"
#include "app/dialogs/full_screen_view.h"
#include "app/dialogs/help_pages.h"
#include "app/dialogs/print_window.h"
#include "app/dialogs/resize_panel.h"
#include "app/dialogs/update_box.h"
#include "app/effects/brush_tool_box.h"
#include "app/effects/category_lists.h"
#include "app/effects/contour_color_window.h"
#include "app/effects/effect_chooser.h"
#include "app/effects/effect_run_control.h"
#include "app/effects/palette_knife_memory.h"
#include "app/effects/param_icon_fader.h"
#include "app/effects/parameter_files.h"
#include "app/effects/parameter_panel.h"
#include "app/effects/pause_dialog.h"
#include "app/effects/preview_box.h"
#include "app/effects/preview_pane_box.h"
#include "app/effects/progress_display.h"
#include "app/effects/quick_picture_commands.h"
#include "app/effects/window_effect_host.h"
#include "app/gallery/gallery_hover_card.h"
#include "app/gallery/gallery_lens_popup.h"
#include "app/gallery/gallery_menu.h"
#include "app/gallery/gallery_strip.h"
#include "app/gallery/gallery_thumbnail.h"
#include "app/brushes/manual_brush_window.h"
#include "app/panels/side_panel_host.h"
#include "app/shell/application.h"
#include "app/shell/brand_pictures.h"
#include "app/shell/click_filter.h"
#include "app/shell/dialog_card.h"
#include "app/shell/display_fit_watch.h"
#include "app/shell/hsb_color_panel.h"
#include "app/shell/key_router.h"
#include "app/shell/keyboard_focus.h"
#include "app/shell/label_scrolling.h"
#include "app/shell/left_panel.h"
#include "app/shell/main_bar.h"
#include "app/shell/main_menu.h"
#include "app/shell/press_look.h"
#include "app/shell/prompts.h"
#include "app/shell/quiet_messages.h"
#include "app/shell/right_panel.h"
#include "app/shell/rounded_rect.h"
#include "app/shell/runtime_folder.h"
#include "app/shell/screen_pipette.h"
#include "app/shell/scroll_cues.h"
#include "app/shell/splash_window.h"
#include "app/shell/startup.h"
#include "app/shell/status_toast.h"
#include "app/shell/svg_icon.h"
#include "app/shell/switch_box.h"
#include "app/shell/theme.h"
#include "app/shell/title_bar.h"
#include "app/shell/toast_pop.h"
#include "app/shell/ui_translation.h"
#include "app/shell/window_frame.h"
#include "app/shell/window_widgets.h"
#include "app/window_commands.h"
#include "app/window_language.h"
#include "app/window_lifetime.h"
#include "core/advanced_settings.h"
#include "core/settings.h"
#include "core/translation.h"
#include "engine/effect_run.h"
#include "gfx/side_pool.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace tq::testing {

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(settingsDir.isValid());
        SetSettingsBaseFolderForTesting(settingsDir.path());
        ResetAdvancedSettingsForTesting();
        ApplyLanguageTexts(QStringLiteral("en"));
        form = std::make_unique<MainWindow>();
        form->UserPrompts().askYesNo = [this](const QString& text) {
            questions << text;
            return answer;
        };
        form->UserPrompts().messageBox = [this](const QString& text) { messages << text; };
        // An update check the start-up may draw never leaves the machine.
        form->UpdateCheck().fetcher = [] { return VersionFetch{}; };
    }
    void TearDown() override {
        form.reset();
        ApplyLanguageTexts(QStringLiteral("en"));
        SetSettingsBaseFolderForTesting(QString());
    }
    // Serves the event loop until `done` holds (a safety bound, not a timing check).
    template <typename F>
    bool ServeUntil(F done, int boundMs = 10000) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < boundMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }
    // Shows the window without its deferred start-up (work-area placement, switch to
    // full screen) and without the canvas refit its first resizes arm: while a test
    // serves the event loop, e.g. waiting for a picture to load, the window keeps its
    // size and the canvas its view.
    void ShowSettled() {
        form->show();
        form->Lifetime().initializationTimer->stop();
        QCoreApplication::processEvents();
        form->Frame().refitTimer->stop();
    }
    // Serves the event loop until no thread of the global or the side pool is busy.
    // Blocking on the pool instead could deadlock: a live preview on the pool may wait
    // for the main thread.
    bool ServeUntilPoolIdle() {
        return ServeUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0 && !SidePoolBusy(); },
                          60000);
    }
    // Serves the event loop until no effect runs, no effect worker is left and the
    // palette knife's kept vector form is not being built.
    bool ServeUntilEffectsIdle() {
        return ServeUntil([&] {
            return !form->Runs().IsBackgroundWorkRunning() && ActiveEffectWorkers() == 0 &&
                   !form->Host().PaletteKnife().Building();
        }, 60000);
    }
    // Picks entry `item` of group `group` in the effect list (effect `number`), applies
    // it with the live preview held back, and waits until everything it started ended.
    void PickApplyAndWait(int group, int item, int number) {
        form->Chooser().Pick(group, item);
        ASSERT_EQ(form->Selection().selectedEffectNumber, number);
        ASSERT_TRUE(ServeUntilEffectsIdle());
        form->EffectRuns().previewTimer->stop();
        form->EffectRuns().Apply();
        ASSERT_TRUE(ServeUntilEffectsIdle());
        form->EffectRuns().previewTimer->stop();
        ASSERT_TRUE(ServeUntilPoolIdle());
    }
    // Serves the event loop until the window's latest picture load has landed. The
    // bound is generous: a large test picture decodes slowly in checked builds on a
    // busy machine, and the bound only ends a hung wait.
    bool WaitForPictureLoad() {
        return ServeUntil([&] { return !form->Opening().Pending(); }, 60000);
    }
    // Opens `path` and waits for it; true when it became the window's picture.
    bool OpenAndWait(const QString& path) {
        form->Opening().Load(path);
        return WaitForPictureLoad() && form->Pictures().sourceFileName == path;
    }
    // Writes a picture of one colour as a PNG file and opens it.
    bool OpenFilledPicture(int width, int height, QColor colour) {
        QImage picture(width, height, QImage::Format_ARGB32);
        picture.fill(colour);
        const QString path = pictureDir.filePath(QStringLiteral("filled.png"));
        return picture.save(path, "PNG") && OpenAndWait(path);
    }

    QTemporaryDir settingsDir;
    QTemporaryDir pictureDir;
    std::unique_ptr<MainWindow> form;
    QStringList questions, messages;
    bool answer = true;
};

} // namespace tq::testing
