// Screenshots of the advanced settings dialog, the canvas colour dialog and the update
// box for review, taken from the screen of a virtual X display. Only run by
// scripts/dialog_screenshots.sh (TM_SHOT_OUT names the folder); skipped otherwise.
#include "main_window_test_support.h"
#include "app/dialogs/update_box.h"

#include "app/dialogs/advanced_settings_dialog.h"
#include "app/dialogs/canvas_colour_dialog.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace tq {
namespace {

class DialogScreenshots : public testing::MainWindowTest {
protected:
    void SetUp() override {
        out = qEnvironmentVariable("TM_SHOT_OUT");
        if (out.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "screenshots only on request (scripts/dialog_screenshots.sh)";
        MainWindowTest::SetUp();
        ShowSettled();
    }
    // Shows `w`, waits until it is on the screen and saves the screen around it.
    void Shoot(QWidget* w, const QString& name, int margin) {
        w->show();
        w->raise();
        ASSERT_TRUE(ServeUntil([&] { return w->windowHandle() && w->windowHandle()->isExposed(); }));
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        const QRect r = w->frameGeometry().adjusted(-margin, -margin, margin, margin);
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
        ASSERT_TRUE(shot.save(QDir(out).filePath(name)));
    }
    QString out;
};

TEST_F(DialogScreenshots, AdvancedSettings) {
    AdvContourColor = 0xFF1E88E5u;
    AdvancedSettingsDialog f(form.get());
    f.Build();
    Shoot(&f, QStringLiteral("advanced_settings.png"), 0);
}

TEST_F(DialogScreenshots, CanvasColour) {
    AdvCanvasColor = 0xFFC8A97Eu;
    CanvasColourDialog f(form.get());
    f.Build();
    Shoot(&f, QStringLiteral("canvas_colour.png"), 0);
}

TEST_F(DialogScreenshots, UpdateBox) {
    form->UpdateCheck().fetcher = [] { return VersionFetch{false, "4.71"}; };
    form->UpdateCheck().Check(true);
    ASSERT_TRUE(ServeUntilPoolIdle());
    ASSERT_TRUE(ServeUntil([&] { return form->UpdateCheck().isVisible(); }));
    Shoot(form.get(), QStringLiteral("update_box.png"), 0);
}

} // namespace
} // namespace tq
