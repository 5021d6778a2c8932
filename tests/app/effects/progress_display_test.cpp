// The progress pill over the title strip of the real main window: the percentage is
// readable (dark on the light pill, in both themes) and lies over the pill only, never
// over the logo or the signature, at every percentage and window width.
#include "main_window_test_support.h"

#include "shell/theme_audit.h"

#include <QLabel>

namespace tq {
namespace {

QRect InWindow(const QWidget* w, const QWidget* window) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); }

// An ARGB fill laid over an opaque ground.
QColor Over(const QColor& top, const QColor& ground) {
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + ground.redF() * (1 - a)), float(top.greenF() * a + ground.greenF() * (1 - a)),
                            float(top.blueF() * a + ground.blueF() * (1 - a)));
}

class ProgressDisplayTest : public testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ShowSettled();
        form->CleanUpClock().stop();
    }
};

TEST_F(ProgressDisplayTest, PercentageIsReadableAndLiesOverThePillOnly) {
    ProgressDisplay& progress = form->Progress();
    TitleBar& strip = form->Title();
    for (const bool light : {false, true}) {
        if (light != IsLightTheme()) form->Commands().SwitchTheme();
        for (const QSize size : {QSize(1080, 768), QSize(1600, 1000)}) {
            form->resize(size);
            QCoreApplication::processEvents();
            for (const int percent : {1, 7, 12, 50, 99, 100}) {
                SCOPED_TRACE(::testing::Message() << (light ? "light " : "dark ") << size.width() << " wide, " << percent
                                                << "%");
                progress.Show(percent);
                const QRect logo = InWindow(strip.logo, form.get());
                const QRect signature = InWindow(strip.signature, form.get());
                const QRect pill = InWindow(progress.pill, form.get());
                EXPECT_FALSE(pill.intersects(logo)) << "pill from x " << pill.x() << ", logo to " << logo.right();
                EXPECT_FALSE(pill.intersects(signature)) << "pill from x " << pill.x() << ", signature to "
                                                         << signature.right();
                if (!progress.percentLabel->isVisible()) {
                    EXPECT_LT(progress.pill->width(), 50) << "a pill that is wide enough shows its percentage";
                    continue;
                }
                EXPECT_EQ(progress.percentLabel->text(), QStringLiteral("%1%").arg(percent));
                const QRect label = InWindow(progress.percentLabel, form.get());
                EXPECT_FALSE(label.intersects(logo));
                EXPECT_FALSE(label.intersects(signature));
                EXPECT_TRUE(pill.contains(label)) << "label " << label.x() << "+" << label.width() << " on pill "
                                                  << pill.x() << "+" << pill.width();
                // The whole text inside the label (right-aligned, clear of the round end).
                const QFontMetricsF metrics(progress.percentLabel->font());
                EXPECT_LE(metrics.horizontalAdvance(progress.percentLabel->text()),
                          progress.percentLabel->contentsRect().width());
                // Text against the pill laid over the strip's plate: at least 4.5 : 1
                // (the usual bar for normal text).
                const QColor ground = form->Frame().plate->FillColor();
                const QColor plate = Over(progress.pill->FillColor(), QColor(ground.red(), ground.green(), ground.blue()));
                const QColor ink = progress.percentLabel->palette().color(QPalette::WindowText);
                EXPECT_GE(testing::ContrastRatio(ink, plate), 4.5)
                    << "ink " << ink.name().toStdString() << " on " << plate.name().toStdString();
            }
            progress.Show(101);
            EXPECT_FALSE(progress.pill->isVisible());
            EXPECT_FALSE(progress.percentLabel->isVisible());
        }
    }
}

} // namespace
} // namespace tq
