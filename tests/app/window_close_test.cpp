/*
 * Checks how the main window closes, resets and is destroyed while pictures, unsaved changes and
 * running work are in play. A close first asks about unsaved changes; if work is running it then
 * sets the cancel flag, remembers the request and refuses for the moment, and the end of the work
 * closes the window. A full reset instead declines outright while work runs. The fixture records
 * the questions in a list and replies with the preset answer, so the tests can check both what was
 * asked and how often.
 */
#include "main_window_test_support.h"

#include "app/canvas/canvas_box.h"
#include "core/theme_colors.h"
#include "engine/effect_dispatch.h"
#include "engine/effect_run.h"

#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QToolButton>

namespace tq {
namespace {

using testing::MainWindowTest;

// The number under which the tests register their own effect procedure; each test that does so
// removes it again at its end.
constexpr int kTestEffect = 398;

// Runs until cancelled (bounded so that a fault cannot hang the suite).
void UntilCancelled(const SharedPicture&, QImage&, int, int, int, int, int, bool) {
    // With 1 ms of sleep per round the limit is at least 20 s, long enough that a normal test
    // always reaches the cancel check first.
    for (int i = 0; i < 20000; ++i) {
        CheckCancellation();
        QThread::msleep(1);
    }
}

// A 2 x 2 painter brush, fully covering.
OPBrush SmallBrush() { return OPBrush{2, 2, std::vector<uint8_t>(16, 255)}; }

// Filled with red so that it is a real, fully opaque picture; its content plays no part in the
// close and reset tests.
SharedPicture SmallPicture() {
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::red);
    return MakeImage(img);
}

const QString kUnsaved = "There are unsaved changes.\nExit anyway?";
const QString kResetQuestion = "Do you wish to do a full reset?";

TEST_F(MainWindowTest, StartsInItsCreationState) {
    EXPECT_EQ(form->windowTitle(), "  Tintoramique 4.70");
    EXPECT_EQ(form->Host().CurrentEffectNumber(), -1);
    // An effect is selected from the start, while the current effect number stays -1 because
    // nothing is running.
    EXPECT_EQ(form->Host().SelectedEffectNumber(), 300);
    EXPECT_EQ(form->Categories().lists[2]->currentRow(), 0);
    EXPECT_FALSE(form->Runs().cancel.load());
    EXPECT_FALSE(form->Host().CloseRequested());
    EXPECT_TRUE(HasEffectHost());
    EXPECT_EQ(form->minimumSize(), QSize(1080, 768));
    EXPECT_EQ(form->Bar().closeButton->toolTip(), "Close Tintoramique (right-click: reset to defaults)");
    // The regions of the layout map exist under their names.
    for (const char* name : {"mainFormRect", "programBarRect", "mainBarRect", "menuButton", "openButton",
                             "coffeeButton", "closeButton", "zoomLabel", "toastLabel", "leftPanelScroll",
                             "category1", "category6", "category1Pill", "category6Pill", "manualBrushButton", "defaultImageButton",
                             "workspaceRect", "canvasHost", "canvas", "dropZone", "galleryStrip", "galleryTab",
                             "rightPanelRect", "previewPane", "paramsRect", "param5Slider", "applyButton", "topStrip", "leftStrip"})
        EXPECT_NE(form->findChild<QWidget*>(name), nullptr) << name;
    for (QWidget* hidden : {form->Frame().minimizeButton, form->Frame().maximizeButton, form->Frame().closeWindowButton})
        EXPECT_TRUE(hidden->isHidden());
    EXPECT_FALSE(form->Workspace().dropZone->isHidden());
    EXPECT_EQ(form->findChild<QLabel*>("dropZoneLabel")->text(), "No image loaded");
    // The corner grips: 14 x 14 at the four corners.
    form->resize(1200, 900);
    // The grips are placed for the size the window has now, so this follows the resize: the bottom
    // right one starts at (1186, 886).
    form->Frame().RaiseGrips();
    EXPECT_EQ(form->Frame().topLeftGrip->geometry(), QRect(0, 0, 14, 14));
    EXPECT_EQ(form->Frame().bottomRightGrip->geometry(), QRect(1200 - 14, 900 - 14, 14, 14));
}

TEST_F(MainWindowTest, CloseAsksOnlyWithUnsavedChanges) {
    form->show();
    // With neither a picture nor unsaved changes the close goes through without a question.
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(questions.isEmpty());

    form->show();
    form->Runs().cancel = false;  // set by the close above
    form->Pictures().result = SmallPicture();
    form->Pictures().unsavedChanges = true;
    // The fixture's reply to the next question: false stands for declining, true for agreeing.
    answer = false;
    EXPECT_FALSE(form->close());
    EXPECT_EQ(questions, QStringList{kUnsaved});
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->Runs().cancel.load()) << "refusing to close cancels nothing";

    answer = true;
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(form->isVisible());
}

TEST_F(MainWindowTest, CloseWhileAnEffectRunsIsDeferredUntilItEnds) {
    SetTestEffectProc(kTestEffect, UntilCancelled);
    form->show();
    form->Host().SetCurrentImage(SmallPicture());
    ProcessEffect(kTestEffect, 0, 0, 0, 0, 0, false);
    ASSERT_EQ(form->Host().CurrentEffectNumber(), kTestEffect);

    // The refusal only means not yet: the request is stored and the cancel flag set, while the
    // window stays visible until the effect has ended.
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->Host().CloseRequested());
    EXPECT_TRUE(form->Runs().cancel.load());
    EXPECT_TRUE(form->isVisible());

    // The effect sees the cancel flag, ends, and the window closes by itself (a
    // generous bound: a checked build on a busy machine took 14 s here).
    EXPECT_TRUE(ServeUntil([&] { return !form->isVisible(); }, 60000));
    // The stored request must be used up by the close, or the end of some later work would close
    // the window again.
    EXPECT_FALSE(form->Host().CloseRequested());
    EXPECT_EQ(form->Host().CurrentEffectNumber(), -1);
    // The window can vanish before the worker thread has fully ended, so the test waits for it
    // before taking the procedure away.
    EXPECT_TRUE(WaitForEffectWorkers(5000));
    SetTestEffectProc(kTestEffect, nullptr);
}

TEST_F(MainWindowTest, ADeferredCloseAsksAboutUnsavedChangesOnce) {
    SetTestEffectProc(kTestEffect, UntilCancelled);
    // The work a close waits for: an effect (its end closes through the engine) and a
    // counted background job.
    struct Case {
        // The label names the failing case in the messages; start brings the work into being, and
        // end finishes it where it does not end by itself.
        const char* what;
        std::function<void(MainWindow&)> start, end;
    } cases[] = {
        {"effect", [](MainWindow&) { ProcessEffect(kTestEffect, 0, 0, 0, 0, 0, false); }, [](MainWindow&) {}},
        {"worker", [](MainWindow& f) { f.Host().BeginBackgroundWorker(); },
         [](MainWindow& f) { f.Host().EndBackgroundWorker(); }},
    };
    for (const Case& c : cases) {
        // The previous case leaves two questions in the list, and the counts below start from an
        // empty one.
        questions.clear();
        answer = true;
        form->show();
        // An earlier close leaves the cancel flag set; without clearing it the new effect would
        // stop at its first check.
        form->Runs().cancel = false;
        form->Host().SetCurrentImage(SmallPicture());
        form->Pictures().unsavedChanges = true;
        c.start(*form);
        // One query covers both kinds of work, which is why the same steps can serve both cases.
        ASSERT_TRUE(form->Host().IsBackgroundWorkRunning()) << c.what;

        // Yes, exit anyway: the close waits for the work to end, then happens unasked.
        EXPECT_FALSE(form->close()) << c.what;
        EXPECT_EQ(questions, QStringList{kUnsaved}) << c.what;
        // Does nothing for the effect, which ends through the cancel flag; the counted job has no
        // thread that could notice the flag and must be ended by hand.
        c.end(*form);
        EXPECT_TRUE(ServeUntil([&] { return !form->isVisible(); }, 60000)) << c.what;
        // Still one question: the answer given when the close was deferred holds for the close
        // that follows.
        EXPECT_EQ(questions, QStringList{kUnsaved}) << c.what;
        EXPECT_TRUE(WaitForEffectWorkers(5000));

        // A later close of the window shown again asks again.
        form->show();
        form->Runs().cancel = false;
        answer = false;
        EXPECT_FALSE(form->close()) << c.what;
        // The earlier consent lasts for one close only. The picture still has unsaved changes, so
        // a second question joins the first.
        EXPECT_EQ(questions.size(), 2) << c.what;
        EXPECT_TRUE(form->isVisible()) << c.what;
    }
    SetTestEffectProc(kTestEffect, nullptr);
}

TEST_F(MainWindowTest, DestroyingTheWindowStopsRunningWorkAndUninstallsTheHost) {
    SetTestEffectProc(kTestEffect, UntilCancelled);
    form->Host().SetCurrentImage(SmallPicture());
    ProcessEffect(kTestEffect, 0, 0, 0, 0, 0, false);
    // Makes sure a worker really is running; otherwise the zero after the reset would prove
    // nothing.
    ASSERT_EQ(ActiveEffectWorkers(), 1);
    // The destructor itself must cancel the effect and wait for it, as the count is read directly
    // afterwards with no event loop in between.
    form.reset();
    EXPECT_FALSE(HasEffectHost());
    EXPECT_EQ(MainWindowInstance(), nullptr);
    EXPECT_EQ(ActiveEffectWorkers(), 0);
    SetTestEffectProc(kTestEffect, nullptr);
}

TEST_F(MainWindowTest, WorkersEndingHonourADeferredClose) {
    form->show();
    // Raises the worker count without starting a thread, so the test decides exactly when the work
    // ends.
    form->Host().BeginBackgroundWorker();
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->Host().CloseRequested());
    // The last worker to end triggers the stored close. It is awaited through the event loop
    // rather than expected on return from this call.
    form->Host().EndBackgroundWorker();
    EXPECT_TRUE(ServeUntil([&] { return !form->isVisible(); }));
    EXPECT_FALSE(form->Host().CloseRequested());
}

TEST_F(MainWindowTest, ACloseRequestedDuringTeardownAsksNothing) {
    form->show();
    form->Pictures().result = SmallPicture();
    form->Pictures().unsavedChanges = true;
    // A worker keeps the teardown serving the event loop; a close arrives meanwhile,
    // then the worker ends.
    MainWindow* window = form.get();
    // Held through a raw pointer, because form must not be used while its own reset is running.
    window->Host().BeginBackgroundWorker();
    // Both timers have the window as context, so they are dropped with it and cannot call into a
    // destroyed object. They need the event loop, which runs only because the teardown waits for
    // the worker.
    QTimer::singleShot(0, window, [window] { window->close(); });
    QTimer::singleShot(0, window, [window] { window->Host().EndBackgroundWorker(); });
    form.reset();
    // The picture and its unsaved changes would bring up the question in an ordinary close; during
    // teardown there is no longer a choice to offer.
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(MainWindowTest, FullResetRestoresTheStartStateAndKeepsSettings) {
    SetSetting("language", "de");
    SetSetting("theme", "dark");
    // Taken before the reset, since storing the setting does not by itself say which mode is
    // active.
    const ThemeMode theme = CurrentThemeMode();
    form->setGeometry(40, 30, 1300, 900);
    const QRect geometry = form->geometry();
    form->Host().SetCurrentImage(SmallPicture());
    form->Pictures().source = SmallPicture();
    form->Pictures().unsavedChanges = true;
    form->Pictures().sourceFileName = "x.jpg";
    // From here on each value differs from its start value, so that a field the reset forgets
    // shows up in the checks below.
    form->Selection().selectedEffectNumber = 505;
    form->Brushes().on302 = form->Brushes().on309 = true;
    form->Brushes().bitmap302 = QImage(4, 4, QImage::Format_ARGB32_Premultiplied);
    form->Brushes().brushes312.push_back(SmallBrush());
    form->Brushes().count304 = 7;
    form->Brushes().globalCount = 12;
    form->Choices().frameNumber = 3;
    form->Choices().textureStrength = 80;
    form->Choices().textureBitmap = QImage(4, 4, QImage::Format_ARGB32_Premultiplied);
    form->Colours().LutName() = "warm";
    form->Workspace().canvas->SetPictures(form->Pictures().result, form->Pictures().source);
    form->Workspace().canvas->ZoomIn();
    form->Workspace().canvas->View().FPanOffset = QPointF(5, 6);
    // Confirms that the zoom step took effect, so the later 100% is the work of the reset.
    ASSERT_EQ(form->Bar().zoomLabel->text(), "112%");
    form->Options().svgPathsOnly = true;
    form->Options().addTexture = false;
    SetLastEffect(301, 1, 2, 3, 4, 5);

    form->Lifetime().FullReset();
    EXPECT_EQ(questions, QStringList{kResetQuestion});
    EXPECT_FALSE(form->Host().CurrentImage());
    EXPECT_FALSE(form->Host().SourceImage());
    EXPECT_FALSE(form->Pictures().unsavedChanges);
    EXPECT_TRUE(form->Pictures().sourceFileName.isEmpty());
    // -1 means that there is no last effect to repeat.
    EXPECT_EQ(LastEffectNumber(), -1);
    EXPECT_EQ(form->Host().SelectedEffectNumber(), 300);
    EXPECT_FALSE(form->Brushes().on302 || form->Brushes().on309);
    EXPECT_TRUE(form->Brushes().bitmap302.isNull());
    EXPECT_TRUE(form->Brushes().brushes312.empty());
    EXPECT_EQ(form->Brushes().count304, 0);
    // The start value here is 40, not 0, so clearing the field would not be enough.
    EXPECT_EQ(form->Brushes().globalCount, 40);
    EXPECT_EQ(form->Choices().frameNumber, -1);
    EXPECT_EQ(form->Choices().textureStrength, 50.0);
    EXPECT_TRUE(form->Choices().textureBitmap.isNull());
    EXPECT_TRUE(form->Colours().LutName().isEmpty());
    EXPECT_EQ(form->Workspace().canvas->View().FZoomFactor, 1.0);
    EXPECT_EQ(form->Workspace().canvas->View().FPanOffset, QPointF(0, 0));
    // The canvas keeps its own view of the pictures, so it has to be emptied along with the
    // window's picture fields.
    EXPECT_FALSE(form->Workspace().canvas->View().ResultSize());
    EXPECT_EQ(form->Bar().zoomLabel->text(), "100%");
    EXPECT_FALSE(form->Options().svgPathsOnly);
    EXPECT_TRUE(form->Options().addTexture);
    EXPECT_FALSE(form->Workspace().dropZone->isHidden());
    // A cancel flag left standing would stop the next effect as soon as it checked.
    EXPECT_FALSE(form->Runs().cancel.load());
    // Kept: settings, language, theme and the window's size and place.
    EXPECT_EQ(GetSetting("language"), "de");
    EXPECT_EQ(GetSetting("theme"), "dark");
    EXPECT_EQ(CurrentThemeMode(), theme);
    // The test only stored "de" and never switched to it, so the active language is still "en":
    // the reset keeps the setting without applying it.
    EXPECT_EQ(GetCurrentLanguage(), "en");
    EXPECT_EQ(form->geometry(), geometry);
}

TEST_F(MainWindowTest, FullResetIsRefusedWhileAnyWorkRunsOrWhenDeclined) {
    // Each case sets one busy marker by hand and clears it again, so every marker is shown to
    // block the reset on its own, without real work.
    struct Case {
        const char* what;
        std::function<void(MainWindow&)> start, stop;
    } cases[] = {
        {"effect", [](MainWindow& f) { f.Runs().currentEffectNumber = 301; }, [](MainWindow& f) { f.Runs().currentEffectNumber = -1; }},
        {"script", [](MainWindow& f) { f.Runs().scriptRunning = true; }, [](MainWindow& f) { f.Runs().scriptRunning = false; }},
        {"batch", [](MainWindow& f) { f.Runs().batchRunning = true; }, [](MainWindow& f) { f.Runs().batchRunning = false; }},
        {"worker", [](MainWindow& f) { f.Runs().backgroundWorkers = 1; }, [](MainWindow& f) { f.Runs().backgroundWorkers = 0; }},
    };
    const SharedPicture picture = SmallPicture();
    for (const Case& c : cases) {
        form->Pictures().result = picture;
        c.start(*form);
        form->Lifetime().FullReset();
        // While busy the reset does not even ask, unlike the declined reset at the end, which asks
        // once.
        EXPECT_TRUE(questions.isEmpty()) << c.what;
        // Compares the shared pointers, so the window must still hold the very same picture, not
        // an equal copy.
        EXPECT_EQ(form->Host().CurrentImage(), picture) << c.what;
        c.stop(*form);
    }
    answer = false;
    form->Lifetime().FullReset();
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(form->Host().CurrentImage(), picture);
}

TEST_F(MainWindowTest, RightClickOnTheCloseButtonResetsLeftClickCloses) {
    form->show();
    form->Pictures().result = SmallPicture();
    const QPointF centre(form->Bar().closeButton->width() / 2.0, form->Bar().closeButton->height() / 2.0);
    // The release alone is sent, at the centre of the button, as the reset hangs on the release of
    // the right button and needs no press before it.
    QMouseEvent release(QEvent::MouseButtonRelease, centre, form->Bar().closeButton->mapToGlobal(centre), Qt::RightButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form->Bar().closeButton, &release);
    EXPECT_EQ(questions, QStringList{kResetQuestion});
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->Host().CurrentImage());
    // The reset has dropped the picture and there are no unsaved changes, so this close succeeds
    // at once.
    form->Bar().closeButton->click();
    EXPECT_FALSE(form->isVisible());
}

TEST_F(MainWindowTest, ResetBrushesDropsOnlyTheSelectedEffectsBrushes) {
    form->Brushes().on302 = true;
    form->Brushes().brushes312.push_back(SmallBrush());
    // The selection decides which brushes are dropped: those of 312 go, while the switch of 302
    // must survive.
    form->Selection().selectedEffectNumber = 312;
    form->BrushBox().ShowButtons();
    EXPECT_FALSE(form->BrushBox().resetButton->isHidden());
    // The box is 120 high while the reset button shows and shrinks to 64 once there is nothing
    // left to reset.
    EXPECT_EQ(form->BrushBox().height(), 120);
    form->BrushBox().ResetClick();
    EXPECT_TRUE(form->Brushes().brushes312.empty());
    EXPECT_TRUE(form->Brushes().on302);
    EXPECT_TRUE(form->BrushBox().resetButton->isHidden());
    EXPECT_EQ(form->BrushBox().height(), 64);
    // Without its brushes the effect gives a different picture, so the reset also starts the timer
    // for a new preview.
    EXPECT_TRUE(form->EffectRuns().previewTimer->isActive());
}

} // namespace
} // namespace tq
