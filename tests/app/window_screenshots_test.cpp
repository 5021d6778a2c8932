// Screenshots of the whole main window in both themes, for review and for comparing
// the window before and after a change: a photograph open with an effect applied, and
// the window's tools and boxes opened over it. Drawn on the offscreen platform, so two
// runs of the same build give the same pixels. Only run by scripts/window_screenshots.sh
// (TM_SHOT_OUT names the folder); skipped otherwise.
#include "main_window_test_support.h"
#include "app/panels/side_panel_host.h"
#include "app/dialogs/donation_box.h"

#include "app/gallery/gallery_strip.h"
#include "app/gallery/gallery_menu.h"

#include "app/canvas/canvas_box.h"
#include "app/canvas/fine_rotate_window.h"
#include "app/shell/main_menu.h"
#include "app/canvas/text_window.h"
#include "app/dialogs/advanced_settings_dialog.h"
#include "app/dialogs/canvas_colour_dialog.h"
#include "app/effects/pause_dialog.h"
#include "app/panels/combine_panel.h"
#include "app/panels/lut_panel.h"
#include "app/window_commands.h"
#include "workflow/colour_choices.h"
#include "workflow/combine_blend.h"
#include "workflow/lut_list.h"

#include <QComboBox>
#include <QListWidget>
#include "engine/effect_dispatch.h"
#include "engine/effect_run.h"
#include "gfx/image.h"

#include <QAbstractAnimation>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QTimer>

namespace tq {
namespace {

// A stand-in effect that gives every run the same picture: the colours turned warm
// and posterised in bands.
void WarmBands(const SharedPicture& source, QImage& dest, int, int, int, int, int, bool) {
    QImage out = source->convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = row[x];
            const int grey = (qRed(p) * 3 + qGreen(p) * 6 + qBlue(p)) / 10;
            const int band = grey / 48 * 48;
            row[x] = qRgba(std::min(255, band + 40), std::min(255, band + 16), band / 2, qAlpha(p));
        }
    }
    dest = out.convertToFormat(kPixelFormat);
}

class WindowScreenshots : public testing::MainWindowTest {
protected:
    void SetUp() override {
        out = qEnvironmentVariable("TM_SHOT_OUT");
        if (out.isEmpty()) GTEST_SKIP() << "screenshots only on request (scripts/window_screenshots.sh)";
        MainWindowTest::SetUp();
        SetTestEffectProc(400, WarmBands);
        form->resize(1600, 1000);
        ShowSettled();
        // Nothing that fades with time: the clean-up tick and the monitor check stay off.
        form->CleanUpClock().stop();
        form->DisplayFit().timer->stop();
    }
    void TearDown() override {
        SetTestEffectProc(400, nullptr);
        if (!out.isEmpty()) MainWindowTest::TearDown();
    }
    void Settle() {
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(ServeUntilPoolIdle());
            ASSERT_TRUE(WaitForEffectWorkers(20000));
            for (int k = 0; k < 20; ++k) QCoreApplication::processEvents();
        }
    }
    // Served until no animation of the window runs (switch thumbs glide, icons fade).
    void Shoot(const QString& name) {
        Settle();
        ASSERT_TRUE(ServeUntil([&] {
            for (QAbstractAnimation* a : form->findChildren<QAbstractAnimation*>())
                if (a->state() == QAbstractAnimation::Running) return false;
            return true;
        }));
        const QString file = QDir(out).filePath(name + (light ? QStringLiteral("_light.png") : QStringLiteral("_dark.png")));
        ASSERT_TRUE(form->grab().toImage().save(file));
    }
    // The coffee photograph fitted on the canvas with the stand-in effect applied and
    // its live preview shown.
    void OpenAndApply() {
        if (light) form->Commands().SwitchTheme();
        ASSERT_TRUE(OpenAndWait(QStringLiteral(TM_TESTDATA_DIR "/photos/coffee.png")));
        form->Workspace().canvas->CalculateBestFitAndCenter();
        form->Chooser().Select(400);
        Settle();
        form->EffectRuns().previewTimer->stop();
        form->EffectRuns().Apply();
        ASSERT_TRUE(ServeUntil([&] { return !form->Runs().IsEffectRunning(); }, 60000));
        Settle();
        form->Host().UpdateProgressBar(101);
        form->EffectRuns().PreviewTick();
        Settle();
    }
    void Run() {
        OpenAndApply();
        Shoot(QStringLiteral("applied"));
        form->Stage().ToggleSplitView();
        Shoot(QStringLiteral("split"));
        form->Stage().ToggleSplitView();
        form->Gallery().Toggle();
        Shoot(QStringLiteral("gallery"));
        form->Gallery().Toggle();
        form->Cropping().Toggle();
        Shoot(QStringLiteral("crop"));
        form->Cropping().Cancel();
        form->FineRotation().Toggle();
        form->FineRotation().rotateWindow->SetTrackValue(117);
        form->FineRotation().Preview(false);
        Shoot(QStringLiteral("rotation"));
        form->FineRotation().Cancel();
        form->Text().Toggle();
        form->Text().textWindow->TextToolEdit->setText(QStringLiteral("Tintoramique"));
        Shoot(QStringLiteral("text"));
        form->Text().Cancel();
        form->Commands().ToggleMenu();
        Shoot(QStringLiteral("menu"));
        form->Commands().CloseMenu();
        form->Commands().Print();
        Shoot(QStringLiteral("print"));
        form->Commands().Print();
        form->Commands().Resize();
        Shoot(QStringLiteral("resize"));
        form->SidePanels().Close();
        form->Commands().Coffee();
        Shoot(QStringLiteral("donation"));
        form->Donation().Cancel();
        form->Chooser().Select(500);
        form->ParamPanel().ContourClick();
        Shoot(QStringLiteral("contour"));
        form->ParamPanel().HideContourWindow();
        RunColourTools();
    }
    // The LUT, tile and palette boxes and the combine, LUT and tile-set panels.
    void RunColourTools() {
        form->Chooser().Select(404);
        Shoot(QStringLiteral("lut_box"));
        if (LutPanel* lut = form->Commands().SelectLut()) {
            lut->list->setCurrentRow(11);
            lut->StartPreview();
            Shoot(QStringLiteral("lut_panel"));
        }
        form->SidePanels().Close();
        form->Chooser().Select(504);
        Shoot(QStringLiteral("tile_box"));
        form->Commands().SelectTiles();
        Shoot(QStringLiteral("tile_panel"));
        form->SidePanels().Close();
        form->Colours().LoadPaletteReference(QString());
        form->Colours().SetSwatches({0x1B1D24u, 0x3D4657u, 0x6B5A4Eu, 0x8C7A66u, 0xA89F8Au, 0xC9B79Cu, 0xE3D5BFu, 0xF4EEE3u});
        form->Chooser().Select(406);
        Shoot(QStringLiteral("palette_box"));
        if (CombinePanel* combine = form->Commands().ShowCombine(form->Pictures().source, 0)) {
            combine->modeBox->setCurrentIndex(1);
            Shoot(QStringLiteral("combine_panel"));
        }
        form->SidePanels().Close();
    }
    void RunSmallest() {
        form->resize(1080, 768);
        if (light) form->Commands().SwitchTheme();
        Shoot(QStringLiteral("smallest_empty"));
        if (light) form->Commands().SwitchTheme();  // OpenAndApply switches it again
        OpenAndApply();
        form->Chooser().Select(500);
        Shoot(QStringLiteral("smallest"));
        form->Progress().Show(47);
        Shoot(QStringLiteral("smallest_progress"));
        form->Progress().Show(101);
    }
    void RunDialogs() {
        OpenAndApply();
        for (const char* code : {"de", "ja", "ru"}) {
            const QString c = QString::fromLatin1(code);
            form->Language().Switch(c);
            form->Commands().Print();
            Shoot(QStringLiteral("print_") + c);
            form->Commands().Print();
            form->Commands().Coffee();
            Shoot(QStringLiteral("donation_") + c);
            form->Donation().Cancel();
            form->Text().Toggle();
            Shoot(QStringLiteral("text_") + c);
            form->Text().Cancel();
            form->Commands().Resize();
            Shoot(QStringLiteral("resize_") + c);
            form->SidePanels().Close();
            form->FineRotation().Toggle();
            Shoot(QStringLiteral("rotation_") + c);
            form->FineRotation().Cancel();
            form->Commands().SelectTiles();
            Shoot(QStringLiteral("tile_panel_") + c);
            form->SidePanels().Close();
            form->Commands().SelectLut();
            Shoot(QStringLiteral("lut_panel_") + c);
            form->SidePanels().Close();
            form->Commands().ShowCombine(form->Pictures().source, 0);
            Shoot(QStringLiteral("combine_panel_") + c);
            form->SidePanels().Close();
            form->Chooser().Select(500);
            form->ParamPanel().ShowContourWindow();
            Shoot(QStringLiteral("contour_") + c);
            form->ParamPanel().HideContourWindow();
            // The modal dialogs, drawn on their own.
            const auto grab = [&](QWidget& d, const QString& name) {
                d.show();
                Settle();
                ASSERT_TRUE(d.grab().toImage().save(QDir(out).filePath(name + QStringLiteral("_") + c + QStringLiteral(".png"))));
                d.hide();
            };
            {
                AdvancedSettingsDialog d(form.get());
                d.Build();
                grab(d, QStringLiteral("advanced_settings"));
            }
            {
                CanvasColourDialog d(form.get());
                d.Build();
                grab(d, QStringLiteral("canvas_colour"));
            }
            {
                std::unique_ptr<PauseDialog> d(CreatePauseWindow(form.get()));
                grab(*d, QStringLiteral("pause"));
            }
        }
        form->Language().Switch(QStringLiteral("en"));
    }
    QString out;
    bool light = false;
};

TEST_F(WindowScreenshots, Dark) { Run(); }

// The window at its smallest size: empty (the drop zone), then with the picture and
// an effect with an option switch (the tallest parameter panel), and a run's progress.
TEST_F(WindowScreenshots, SmallestDark) { RunSmallest(); }

TEST_F(WindowScreenshots, SmallestLight) {
    light = true;
    RunSmallest();
}

// Dialogs and floating windows in German, Japanese and Russian.
TEST_F(WindowScreenshots, DialogsInLanguages) { RunDialogs(); }

// Every built-in look's preview of the coffee photograph, one file each.
TEST_F(WindowScreenshots, LutPreviews) {
    ASSERT_TRUE(OpenAndWait(QStringLiteral(TM_TESTDATA_DIR "/photos/coffee.png")));
    LutPanel* lut = form->Commands().SelectLut();
    ASSERT_NE(lut, nullptr);
    QDir(out).mkpath(QStringLiteral("luts"));
    for (int row = 0; row < lut->list->count(); ++row) {
        lut->list->setCurrentRow(row);
        lut->StartPreview();
        ASSERT_TRUE(ServeUntil([&] { return lut->PendingPreviews() == 0; }));
        ASSERT_FALSE(lut->PreviewImage().isNull()) << row;
        ASSERT_TRUE(lut->PreviewImage().save(
            QDir(out).filePath(QStringLiteral("luts/%1 %2.png").arg(row, 2, 10, QLatin1Char('0')).arg(lut->list->item(row)->text()))));
    }
    form->SidePanels().Close();
}

// The four combine modes at full amount on two photographs of one size, to set beside
// another program's composites.
TEST_F(WindowScreenshots, CombineModes) {
    const SharedPicture base = MakeImage(QImage(QStringLiteral(TM_TESTDATA_DIR "/photos/chelsea.png")).scaled(400, 300));
    const SharedPicture blend = MakeImage(QImage(QStringLiteral(TM_TESTDATA_DIR "/photos/coffee.png")).scaled(400, 300));
    ASSERT_TRUE(base && blend);
    QDir(out).mkpath(QStringLiteral("combine"));
    ASSERT_TRUE(base->save(QDir(out).filePath(QStringLiteral("combine/base.png"))));
    ASSERT_TRUE(blend->save(QDir(out).filePath(QStringLiteral("combine/blend.png"))));
    const char* names[] = {"normal", "multiply", "darken", "lighten"};
    for (int m = 0; m < kCombineModeCount; ++m) {
        const CombineResult r = CombinePictures(base, blend, CombineMode(m), 1.0);
        ASSERT_TRUE(r.picture);
        ASSERT_TRUE(r.picture->save(QDir(out).filePath(QStringLiteral("combine/%1.png").arg(QLatin1String(names[m])))));
    }
}

TEST_F(WindowScreenshots, Light) {
    light = true;
    Run();
}

} // namespace
} // namespace tq
