// Screenshots of the manual brush's panel in the middle of a stroke at 50 % and 200 %,
// in both themes, for review. Only run when TM_SHOT_OUT names a folder; skipped
// otherwise.
#include "main_window_test_support.h"

#include "app/brushes/manual_brush_panel.h"
#include "app/brushes/manual_brush_window.h"

#include <QDir>
#include <QMouseEvent>

namespace tq {
namespace {

// Draws an unfinished brush stroke on the real main window and saves a picture of the whole window
// for each of two zooms. SetUp reads the output folder and prepares the window; Run then opens a
// photo, sets the zoom, opens the brush and feeds it a press and moves through Send. The grab
// happens before any release, so the stroke is still being painted when it is saved.
class ManualBrushScreenshots : public testing::MainWindowTest {
protected:
    void SetUp() override {
        out = qEnvironmentVariable("TM_SHOT_OUT");
        if (out.isEmpty()) GTEST_SKIP() << "screenshots only on request (TM_SHOT_OUT)";
        MainWindowTest::SetUp();
        form->resize(1600, 1000);
        ShowSettled();
        form->CleanUpClock().stop();
    }
    void TearDown() override {
        // A skipped test still gets its TearDown, so the base class is torn down just when its
        // SetUp has run.
        if (!out.isEmpty()) MainWindowTest::TearDown();
    }
    void Send(QEvent::Type type, QPointF at) {
        QWidget& w = *form->ManualBrush().Panel();
        QMouseEvent e(type, at, w.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &e);
    }
    void Run(bool light) {
        if (light) form->Commands().SwitchTheme();
        ASSERT_TRUE(OpenAndWait(QStringLiteral(TM_TESTDATA_DIR "/photos/coffee.png")));
        CanvasView& view = form->Workspace().canvas->View();
        for (double zoom : {0.5, 2.0}) {
            view.ApplyZoomAt(zoom, view.ViewportRect().center(), 0.5);
            view.SettleZoom();
            form->Workspace().canvas->update();
            form->ManualBrush().Open();
            ManualBrushPanel& panel = *form->ManualBrush().Panel();
            panel.SetSliders(60, 50, 100);
            if (zoom > 1) panel.ToggleEraser();
            const QPointF c = QPointF(panel.width(), panel.height()) / 2;
            Send(QEvent::MouseButtonPress, c - QPointF(200, 60));
            // With i = 20 the offset is (400, 120), so the stroke ends at c + (200, 60), mirrored
            // about the centre.
            for (int i = 1; i <= 20; ++i) Send(QEvent::MouseMove, c - QPointF(200, 60) + QPointF(20 * i, 6 * i));
            for (int k = 0; k < 10; ++k) QCoreApplication::processEvents();
            // Gives names such as manual_brush_50_dark.png and manual_brush_200_light.png, so the
            // four pictures don't overwrite each other.
            const QString name = QStringLiteral("manual_brush_%1_%2.png")
                                     .arg(int(zoom * 100))
                                     .arg(light ? QStringLiteral("light") : QStringLiteral("dark"));
            ASSERT_TRUE(form->grab().toImage().save(QDir(out).filePath(name)));
            panel.Model().Leave(c);
            form->ManualBrush().Close();
        }
    }
    QString out;
};

TEST_F(ManualBrushScreenshots, Dark) { Run(false); }
TEST_F(ManualBrushScreenshots, Light) { Run(true); }

} // namespace
} // namespace tq
