// The progress pill over the title strip of the real main window: the percentage is
// readable (dark on the light pill, in both themes) and lies over the pill only, never
// over the logo or the signature, at every percentage and window width.
#include "main_window_test_support.h"

#include "shell/theme_audit.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QVariantAnimation>

namespace tq {
namespace {

QRect InWindow(const QWidget* w, const QWidget* window) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); }

// An ARGB fill laid over an opaque ground.
QColor Over(const QColor& top, const QColor& ground) {
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + ground.redF() * (1 - a)), float(top.greenF() * a + ground.greenF() * (1 - a)),
                            float(top.blueF() * a + ground.blueF() * (1 - a)));
}

// Runs the display's glides and fade to their end (no waiting).
void EndGlides(ProgressDisplay& progress) {
    for (QVariantAnimation* a : {progress.widthGlide, progress.labelGlide, progress.labelFade})
        if (a->state() == QAbstractAnimation::Running) a->setCurrentTime(a->duration());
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
                EndGlides(progress);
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

namespace tq {
namespace {

TEST_F(ProgressDisplayTest, BarAndPercentageGlideLinearlyAndThePercentageFadesIn) {
    ProgressDisplay& progress = form->Progress();
    form->resize(1600, 1000);
    QCoreApplication::processEvents();
    progress.Show(40);
    const int room40 = progress.widthGlide->endValue().toInt();
    ASSERT_GE(room40, 100);
    const int left = progress.pill->x();
    // The pill starts at width 0 and reaches its width after 0.2 s, linearly.
    EXPECT_EQ(progress.widthGlide->duration(), 200);
    EXPECT_EQ(progress.pill->width(), 0);
    progress.widthGlide->setCurrentTime(100);
    EXPECT_NEAR(progress.pill->width(), room40 / 2, 1);
    progress.widthGlide->setCurrentTime(200);
    EXPECT_EQ(progress.pill->width(), room40);
    // The label appeared at the pill's end as it then was (x = left + 0 - its width),
    // transparent, and fades to opaque over 1.3 s.
    ASSERT_TRUE(progress.percentLabel->isVisible());
    const int labelWidth = progress.percentLabel->width();
    EXPECT_EQ(progress.labelGlide->startValue().toInt(), left - labelWidth);
    EXPECT_EQ(progress.labelFade->duration(), 1300);
    progress.labelFade->setCurrentTime(0);
    EXPECT_DOUBLE_EQ(progress.labelOpacity->opacity(), 0.0);
    progress.labelFade->setCurrentTime(650);
    EXPECT_NEAR(progress.labelOpacity->opacity(), 0.5, 1e-6);
    progress.labelFade->setCurrentTime(1300);
    EXPECT_DOUBLE_EQ(progress.labelOpacity->opacity(), 1.0);
    progress.labelGlide->setCurrentTime(100);
    EXPECT_NEAR(progress.percentLabel->x(), left - labelWidth + room40 / 2, 1);
    progress.labelGlide->setCurrentTime(200);
    EXPECT_EQ(progress.percentLabel->x(), left + room40 - labelWidth);
    // The next percent glides from where the pill is.
    progress.Show(80);
    EXPECT_EQ(progress.widthGlide->startValue().toInt(), room40);
    EXPECT_EQ(progress.labelGlide->startValue().toInt(), left + room40 - labelWidth);
    // A hide mid-glide stops everything and resets the pill and the label.
    progress.widthGlide->setCurrentTime(50);
    progress.Show(101);
    for (QVariantAnimation* a : {progress.widthGlide, progress.labelGlide, progress.labelFade})
        EXPECT_NE(a->state(), QAbstractAnimation::Running);
    EXPECT_FALSE(progress.pill->isVisible());
    EXPECT_EQ(progress.pill->width(), 0);
    EXPECT_FALSE(progress.percentLabel->isVisible());
    EXPECT_TRUE(progress.percentLabel->text().isEmpty());
    EXPECT_DOUBLE_EQ(progress.labelOpacity->opacity(), 1.0);
    // Shown again, it starts from width 0.
    progress.Show(80);
    EXPECT_EQ(progress.widthGlide->startValue().toInt(), 0);
}

TEST_F(ProgressDisplayTest, NoPercentageOnABarNarrowerThanFifty) {
    ProgressDisplay& progress = form->Progress();
    form->resize(1080, 768);
    QCoreApplication::processEvents();
    progress.Show(1);
    EndGlides(progress);
    ASSERT_LT(progress.pill->width(), 50);
    EXPECT_FALSE(progress.percentLabel->isVisible());
    // Growing past 50 shows it; shrinking below hides it again.
    progress.Show(100);
    EndGlides(progress);
    ASSERT_GE(progress.pill->width(), 50);
    EXPECT_TRUE(progress.percentLabel->isVisible());
    EXPECT_EQ(progress.percentLabel->text(), "100%");
    progress.Show(1);
    EXPECT_FALSE(progress.percentLabel->isVisible());
    EXPECT_NE(progress.labelGlide->state(), QAbstractAnimation::Running);
    progress.Show(101);
}

} // namespace
} // namespace tq
