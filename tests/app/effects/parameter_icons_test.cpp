// The four icons beside the parameter title on the real main window: dim at start,
// bright while the pointer is about, fading back after the clean-up countdown, dimmed
// at once by the load and save icons. The window's own clean-up timer is stopped and
// its ticks given by hand; the fades' time is set directly.
#include "main_window_test_support.h"

#include "canvas_test_support.h"

#include "app/effects/param_icon_fader.h"

#include <QAbstractAnimation>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>

namespace tq {
namespace {

class ParamIconsWindowTest : public testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ShowSettled();
        form->CleanUpClock().stop();
        form->EffectRuns().previewTimer->stop();
        fader = form->ParamPanel().iconFader;
        ASSERT_NE(fader, nullptr);
        // The file dialogs are cancelled.
        form->UserPrompts().openFileDialog = [](const QString&, const QString&) { return QString(); };
        form->UserPrompts().saveFileDialog = [](const QString&, const QString&, const QString&) { return QString(); };
    }
    void ExpectAll(double opacity, const char* when) const {
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(fader->Opacity(i), opacity, 1e-9) << when << ", icon " << i;
    }
    void MoveOver(QWidget* w) { testing::SendMouse(w, QEvent::MouseMove, QPointF(4, 4), Qt::NoButton, Qt::NoButton); }
    void Click(QWidget* w) {
        testing::SendMouse(w, QEvent::MouseButtonPress, QPointF(8, 8), Qt::LeftButton, Qt::LeftButton);
        testing::SendMouse(w, QEvent::MouseButtonRelease, QPointF(8, 8), Qt::LeftButton, Qt::NoButton);
    }
    // Sets every fade to `ms` after the end of the countdown.
    void FadesAt(int ms) {
        for (int i = 0; i < 4; ++i) fader->Fade(i)->setCurrentTime(ms);
    }
    bool AnyFadeRunning() const {
        for (int i = 0; i < 4; ++i)
            if (fader->Fade(i)->state() != QAbstractAnimation::Stopped) return true;
        return false;
    }

    ParamIconFader* fader = nullptr;
};

TEST_F(ParamIconsWindowTest, IconsStartDimAndTicksAloneChangeNothing) {
    ExpectAll(0.3, "at start");
    EXPECT_EQ(fader->Countdown(), 0);
    for (int t = 0; t < 3; ++t) form->CleanUpTick();
    EXPECT_FALSE(AnyFadeRunning());
    ExpectAll(0.3, "after ticks without a pointer");
}

TEST_F(ParamIconsWindowTest, PointerOverTheTitleOrAnyIconRevealsAllFour) {
    const std::array<QWidget*, 5> targets = {form->ParamPanel().title, form->ParamPanel().icons[0], form->ParamPanel().icons[1],
                                             form->ParamPanel().icons[2], form->ParamPanel().icons[3]};
    for (size_t t = 0; t < targets.size(); ++t) {
        SCOPED_TRACE(targets[t]->objectName().toStdString());
        form->ParamPanel().iconFader->Dim();
        form->ParamPanel().icons[1]->hide();
        // A stale look: the redo icon pretends to be enabled with no history at all.
        form->ParamPanel().icons[1]->setProperty("enabledLook", true);
        MoveOver(targets[t]);
        ExpectAll(1.0, "after the move");
        EXPECT_EQ(fader->Countdown(), 2);
        for (QLabel* icon : form->ParamPanel().icons) EXPECT_FALSE(icon->isHidden()) << icon->objectName().toStdString();
        EXPECT_FALSE(form->ParamPanel().icons[1]->property("enabledLook").toBool()) << "the icons were not refreshed";
    }
}

TEST_F(ParamIconsWindowTest, IconsFadeBackAfterTheCountdownDelayAndFade) {
    MoveOver(form->ParamPanel().title);
    form->CleanUpTick();
    EXPECT_EQ(fader->Countdown(), 1);
    EXPECT_FALSE(AnyFadeRunning());
    ExpectAll(1.0, "one tick after the move");
    form->CleanUpTick();
    EXPECT_EQ(fader->Countdown(), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(fader->Fade(i)->state(), QAbstractAnimation::Running) << "icon " << i;
    // 3 s of waiting at full opacity, then 3 s from 1 down to 0.3.
    const struct {
        int ms;
        double opacity;
    } steps[] = {{0, 1.0}, {2999, 1.0}, {3000, 1.0}, {4500, 0.65}, {5400, 0.44}};
    for (const auto& s : steps) {
        FadesAt(s.ms);
        ExpectAll(s.opacity, (std::to_string(s.ms) + " ms into the fade").c_str());
    }
    FadesAt(6000);
    EXPECT_FALSE(AnyFadeRunning());
    ExpectAll(0.3, "when the fade is done");
    // Further ticks leave them dim.
    form->CleanUpTick();
    form->CleanUpTick();
    EXPECT_FALSE(AnyFadeRunning());
    ExpectAll(0.3, "ticks after the fade");
}

TEST_F(ParamIconsWindowTest, PointerDuringAFadeBringsTheIconsBackAndRestartsTheCountdown) {
    MoveOver(form->ParamPanel().title);
    form->CleanUpTick();
    form->CleanUpTick();
    FadesAt(4500);
    ExpectAll(0.65, "half way");
    MoveOver(form->ParamPanel().icons[3]);
    EXPECT_FALSE(AnyFadeRunning());
    ExpectAll(1.0, "after the pointer came back");
    EXPECT_EQ(fader->Countdown(), 2);
    // A move while the countdown still runs starts it again from 2.
    form->CleanUpTick();
    MoveOver(form->ParamPanel().title);
    form->CleanUpTick();
    EXPECT_FALSE(AnyFadeRunning());
    form->CleanUpTick();
    EXPECT_TRUE(AnyFadeRunning());
    FadesAt(6000);
    ExpectAll(0.3, "after the second fade");
}

TEST_F(ParamIconsWindowTest, LoadAndSaveClicksDimAllFourAtOnce) {
    for (int icon : {2, 3}) {
        SCOPED_TRACE(icon == 2 ? "load" : "save");
        // Bright, and bright again half way through a fade.
        for (bool midFade : {false, true}) {
            MoveOver(form->ParamPanel().icons[size_t(icon)]);
            if (midFade) {
                form->CleanUpTick();
                form->CleanUpTick();
                FadesAt(4500);
            }
            Click(form->ParamPanel().icons[size_t(icon)]);
            ExpectAll(0.3, midFade ? "clicked during a fade" : "clicked while bright");
            EXPECT_FALSE(AnyFadeRunning());
            // Nothing brings them back up later by itself.
            for (int t = 0; t < 3; ++t) form->CleanUpTick();
            EXPECT_FALSE(AnyFadeRunning());
            ExpectAll(0.3, "ticks after the click");
        }
    }
}

TEST_F(ParamIconsWindowTest, TheWindowsCleanUpTimerCountsDown) {
    EXPECT_EQ(form->CleanUpClock().interval(), 2000);
    MoveOver(form->ParamPanel().title);
    // The real timer, run without its interval, gives the ticks.
    form->CleanUpClock().start(0);
    EXPECT_TRUE(ServeUntil([&] { return fader->Countdown() == 0; }));
    form->CleanUpClock().stop();
    EXPECT_TRUE(AnyFadeRunning() || fader->Opacity(0) < 1.0);
}

// Each icon says what it does when the pointer rests on it (the tooltip event reaches
// it and is shown), in the language shown.
TEST_F(ParamIconsWindowTest, EachIconHasItsHintInTheLanguageShown) {
    struct Hint {
        const char* en;
        const char* de;
    };
    const Hint hints[4] = {{"Undo parameter change", nullptr},
                           {"Redo parameter change", nullptr},
                           {"Load parameter file", nullptr},
                           {"Save parameter file", nullptr}};
    for (const char* code : {"en", "de", "ja"}) {
        SCOPED_TRACE(code);
        form->Language().Switch(QString::fromLatin1(code));
        for (int i = 0; i < 4; ++i) {
            QLabel* icon = form->ParamPanel().icons[size_t(i)];
            const QString expected = Translate(QString::fromLatin1(hints[i].en));
            EXPECT_FALSE(expected.isEmpty());
            EXPECT_EQ(icon->toolTip(), expected) << i;
            if (QLatin1String(code) != QLatin1String("en")) EXPECT_NE(icon->toolTip(), QString::fromLatin1(hints[i].en)) << i;
            // Nothing lies over the icon: the pointer there is the icon's.
            const QWidget* top = form->childAt(icon->mapTo(form.get(), QPoint(icon->width() / 2, icon->height() / 2)));
            EXPECT_EQ(top, icon) << i << ": " << (top ? top->objectName().toStdString() : "none");
            // The hint event is not swallowed on its way to the icon.
            QHelpEvent help(QEvent::ToolTip, QPoint(8, 8), icon->mapToGlobal(QPoint(8, 8)));
            EXPECT_TRUE(QCoreApplication::sendEvent(icon, &help)) << i;
            EXPECT_TRUE(QToolTip::isVisible()) << i;
            EXPECT_EQ(QToolTip::text(), expected) << i;
            QToolTip::hideText();
        }
    }
}

} // namespace
} // namespace tq
