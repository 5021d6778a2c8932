/*
 * Drives the main window's start-up: most tests call FinishStartUp directly, while one shows the
 * window and serves events until the same initialisation has run by itself. The results are read
 * back from the window and from process-wide state, namely the current language, the update
 * setting and the random seed. That shared state has to be set before FinishStartUp, which reads
 * it. A last test switches full screen through its action.
 */
#include "main_window_test_support.h"
#include "app/dialogs/update_box.h"

#include "core/languages.h"
#include "gfx/random.h"

#include <QFile>
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace tq {
namespace {

using testing::MainWindowTest;

// A process-generator seed whose next draw below 100 is at least 90 (or below 90).
uint32_t SeedForDraw(bool high) {
    for (uint32_t s = 1;; ++s) {
        // A fresh generator for each candidate, so the value tested is the first draw after
        // seeding; any draw in between would make the seed useless.
        LcgRandom g{s};
        if ((g.Next(100) >= 90) == high) return s;
    }
}

TEST_F(MainWindowTest, DeferredInitialisationUsesTheSavedLanguage) {
    SetSetting("language", "de");
    form->Lifetime().FinishStartUp();
    EXPECT_TRUE(form->Lifetime().initialized);
    EXPECT_EQ(GetCurrentLanguage(), "de");
    // Differing from the English text rules out a missing translation, which the comparison with
    // Translate alone would let through.
    EXPECT_NE(form->ParamPanel().applyButton->text(), "Apply effect");
    EXPECT_EQ(form->ParamPanel().applyButton->text(), Translate("Apply effect"));
    EXPECT_NE(form->findChild<QLabel*>("dropZoneLabel")->text(), "No image loaded");
    ASSERT_NE(form->Lifetime().fullScreenTimer, nullptr);
    EXPECT_EQ(form->Lifetime().fullScreenTimer->interval(), 500);
}

TEST_F(MainWindowTest, DeferredInitialisationFallsBackToTheSystemLanguage) {
    form->Lifetime().FinishStartUp();
    EXPECT_EQ(GetCurrentLanguage(), SystemLanguageCode());
}

TEST_F(MainWindowTest, SilentUpdateCheckIsDrawnOnlyWithTheSetting) {
    struct Case {
        bool setting, highDraw;
        // With the setting on, a draw of 90 or more starts one check and a lower one none; with it
        // off, even a high draw starts none.
        int started;
    } cases[] = {{true, true, 1}, {true, false, 0}, {false, true, 0}};
    for (const Case& c : cases) {
        MainWindow window;
        int hookCalls = 0;
        window.UpdateCheck().startCheck = [&](bool manual) {
            EXPECT_FALSE(manual);
            ++hookCalls;
        };
        AdvUpdateCheck = c.setting;
        // Seeded after the window is built, right before the start-up that draws.
        SetRandSeed(SeedForDraw(c.highDraw));
        window.Lifetime().FinishStartUp();
        EXPECT_EQ(window.Lifetime().silentUpdateChecksStarted, c.started) << c.setting << c.highDraw;
        EXPECT_EQ(hookCalls, c.started);
    }
    // The window under test is the fixture's again.
    SetEffectHost(&form->Host());
}

TEST_F(MainWindowTest, FirstShowRemembersThePictureAndArmsTheInitialisation) {
    QTemporaryDir dir;
    const QString picture = dir.filePath("start.png");
    QFile f(picture);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    form->SetCommandLine({picture});
    form->show();
    EXPECT_EQ(form->Lifetime().startupFile, QFileInfo(picture).absoluteFilePath());
    EXPECT_TRUE(ServeUntil([&] { return form->Lifetime().initialized; }));
}

TEST_F(MainWindowTest, F11TogglesFullScreen) {
    ASSERT_NE(form->Commands().fullScreenAction, nullptr);
    EXPECT_EQ(form->Commands().fullScreenAction->shortcut(), QKeySequence(Qt::Key_F11));
    form->show();
    form->Commands().fullScreenAction->trigger();
    EXPECT_TRUE(form->isFullScreen());
    form->Commands().fullScreenAction->trigger();
    EXPECT_FALSE(form->isFullScreen());
}

} // namespace
} // namespace tq
