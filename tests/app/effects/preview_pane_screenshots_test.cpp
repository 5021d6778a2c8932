// Screenshots of the whole window for reviewing what the preview pane shows: at first
// start with a photograph open (the selected effect stood in by warm colour bands), and
// after an effect that is not built yet was chosen, in both themes. Only run when
// TM_SHOT_OUT names a folder (skipped otherwise):
//   TM_SHOT_OUT=<dir> QT_QPA_PLATFORM=offscreen test_app --gtest_filter='PreviewPaneScreenshots.*'
#include "main_window_test_support.h"

#include "engine/effect_dispatch.h"
#include "engine/effect_run.h"
#include "gfx/image.h"

#include <QAbstractAnimation>
#include <QDir>

#include <algorithm>

namespace tq {
namespace {

constexpr int kStartEffect = 300;

// The colours turned warm and posterised in bands.
void WarmBands(const SharedPicture& source, QImage& dest, int, int, int, int, int, bool) {
    QImage out = source->convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = row[x];
            const int band = (qRed(p) * 3 + qGreen(p) * 6 + qBlue(p)) / 10 / 48 * 48;
            row[x] = qRgba(std::min(255, band + 40), std::min(255, band + 16), band / 2, qAlpha(p));
        }
    }
    dest = out.convertToFormat(kPixelFormat);
}

class PreviewPaneScreenshots : public testing::MainWindowTest {
protected:
    void SetUp() override {
        out = qEnvironmentVariable("TM_SHOT_OUT");
        if (out.isEmpty()) GTEST_SKIP() << "screenshots only on request (TM_SHOT_OUT)";
        MainWindowTest::SetUp();
        SetTestEffectProc(kStartEffect, WarmBands);
        form->resize(1600, 1000);
        ShowSettled();
        form->CleanUpClock().stop();
        form->DisplayFit().timer->stop();
    }
    void TearDown() override {
        if (out.isEmpty()) return;
        SetTestEffectProc(kStartEffect, nullptr);
        MainWindowTest::TearDown();
    }
    void Settle() {
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(ServeUntil([&] { return !form->EffectRuns().previewTimer->isActive(); }, 60000));
            ASSERT_TRUE(ServeUntilPoolIdle());
            ASSERT_TRUE(WaitForEffectWorkers(20000));
            for (int k = 0; k < 20; ++k) QCoreApplication::processEvents();
        }
        ASSERT_TRUE(ServeUntil([&] {
            for (QAbstractAnimation* a : form->findChildren<QAbstractAnimation*>())
                if (a->state() == QAbstractAnimation::Running) return false;
            return true;
        }));
    }
    void Shoot(const QString& name, bool light) {
        Settle();
        const QString file = QDir(out).filePath(name + (light ? QStringLiteral("_light.png") : QStringLiteral("_dark.png")));
        ASSERT_TRUE(form->grab().toImage().save(file));
    }
    void Run(bool light) {
        if (light) form->Commands().SwitchTheme();
        // The start-up's own steps, without the switch to full screen.
        form->Lifetime().FinishStartUp();
        if (form->Lifetime().fullScreenTimer) form->Lifetime().fullScreenTimer->stop();
        ASSERT_TRUE(OpenAndWait(QStringLiteral(TM_TESTDATA_DIR "/photos/coffee.png")));
        Shoot(QStringLiteral("preview_first_start"), light);
        // An effect without a routine (the window tests install no effect table): the
        // city view, chosen from its open list.
        ASSERT_EQ(FindEffectProc(611), nullptr);
        form->Categories().SetOpen(5, true);
        form->Chooser().Pick(6, 11);
        Shoot(QStringLiteral("preview_unbuilt_effect"), light);
    }
    QString out;
};

TEST_F(PreviewPaneScreenshots, Dark) { Run(false); }
TEST_F(PreviewPaneScreenshots, Light) { Run(true); }

} // namespace
} // namespace tq
