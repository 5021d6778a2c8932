// Choosing and running effects in the real main window: the lists and the parameter
// panel, the debounced live preview, applying, pausing, failing, the parameter
// history, the seed prompt and the one-shot commands. Effects are stood in by test
// routines, so every run is deterministic.
#include "main_window_test_support.h"

#include "canvas_test_support.h"

#include "app/effects/contour_color_window.h"
#include "app/effects/pause_dialog.h"
#include "core/settings.h"
#include "engine/effect_context.h"
#include "engine/effect_dispatch.h"
#include "engine/effect_run.h"
#include "gfx/exceptions.h"
#include "gfx/main_thread.h"
#include "workspace/image_history.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QThread>
#include <QToolButton>

#include <atomic>
#include <stdexcept>

namespace tq {
namespace {

std::atomic<int> g_runs{0};
std::atomic<bool> g_inside{false};

// Fills the picture grey.
void CountingEffect(const SharedPicture&, QImage& dest, int, int, int, int, int, bool) {
    ++g_runs;
    dest.fill(QColor(128, 128, 128));
}

// Runs until cancelled (bounded, so a fault cannot hang the suite).
void EndlessEffect(const SharedPicture&, QImage& dest, int, int, int, int, int, bool) {
    // Tells the test that the worker is really inside the effect; tests wait for this before they
    // pause or interrupt.
    g_inside = true;
    // 20000 turns of at least 1 ms each bound the run at roughly 20 seconds or somewhat more.
    for (int i = 0; i < 20000; ++i) {
        // The one call in the loop that can end it early, so an interrupt takes effect within
        // about one turn.
        CheckCancellation();
        QThread::msleep(1);
    }
    // Reached only when nobody interrupted the run; the black fill would then differ from the
    // picture the tests expect to keep.
    dest.fill(Qt::black);
}

// A handshake between worker and test: the worker raises the first flag once its last progress is
// handled, the test raises the second to let the effect return.
std::atomic<bool> g_lastProgressHandled{false};
std::atomic<bool> g_letFinish{false};

// Pushes its last progress (the "done" that ends the progress display) and waits until
// the main thread has handled it, then for the test (bounded): its result is still
// to be textured and installed.
void LastProgressBeforeTheResult(const SharedPicture&, QImage& dest, int, int, int, int, int, bool preview) {
    dest.fill(QColor(128, 128, 128));
    FinalEffectPush(dest, preview);
    // An empty call on the main thread, waited for by the worker. It comes after the push, so when
    // it returns the main thread has dealt with the progress.
    Synchronize([] {});
    g_lastProgressHandled = true;
    // Waits at most about 5 seconds if the test never gives the sign. Until the routine returns,
    // its result cannot be installed.
    for (int i = 0; i < 5000 && !g_letFinish.load(); ++i) QThread::msleep(1);
}

void FailingEffect(const SharedPicture&, QImage&, int, int, int, int, int, bool) {
    // The text is looked for in the message shown to the user, which proves that the reason
    // travels from the worker to the window.
    throw std::runtime_error("boom");
}

// Opens a small picture in a shown window and drives the parameter panel directly. Tests replace
// effect routines by number; TearDown clears those numbers again.
class EffectsWindowTest : public testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(files.isValid());
        ShowSettled();
        // The counters are globals shared by the tests in this process, so each test has to start
        // them afresh.
        g_runs = 0;
        g_inside = false;
    }
    void TearDown() override {
        // The routines are registered by number outside the window, so they would outlast the
        // test. A test that replaces another number must add it to this list.
        for (int n : {100, 103, 200}) SetTestEffectProc(n, nullptr);
        MainWindowTest::TearDown();
    }
    // Opens a flat red picture and leaves no preview pending. The ASSERT macros in here return
    // from this helper only; the calling test carries on after a failure.
    void OpenPicture(int w = 64, int h = 48) {
        QImage picture(w, h, QImage::Format_RGB32);
        picture.fill(QColor(200, 40, 40));
        const QString path = files.filePath("picture.png");
        ASSERT_TRUE(picture.save(path, "PNG"));
        ASSERT_TRUE(OpenAndWait(path));
        // The preview the opening asks for has run (or will not): the test's own start here.
        // Whether it ran depends on how long the load took (a slow checked build lets the
        // timer fire), so the runs and the parameter histories start empty either way.
        QCoreApplication::processEvents();
        form->EffectRuns().previewTimer->stop();
        // The wait comes before the counter is cleared: a preview still running could otherwise
        // add its run to the test's own count.
        ASSERT_TRUE(WaitForEffectWorkers(10000));
        g_runs = 0;
        form->Selection().paramHistory = ParamHistoryTable{};
        // The panel has to be brought up to date after its history table was replaced behind its
        // back.
        form->ParamPanel().ShowHistorySteps();
    }
    std::array<int, 5> Sliders() const {
        std::array<int, 5> v{};
        for (int k = 0; k < 5; ++k) v[size_t(k)] = form->ParamPanel().sliders[size_t(k)]->value();
        return v;
    }
    std::array<bool, 5> Enabled() const {
        std::array<bool, 5> v{};
        for (int k = 0; k < 5; ++k) v[size_t(k)] = form->ParamPanel().sliders[size_t(k)]->isEnabled();
        return v;
    }
    // Moves the sliders only; the tests see the values stored and recorded once a preview has run.
    void SetSliders(std::array<int, 5> v) {
        for (int k = 0; k < 5; ++k) form->ParamPanel().sliders[size_t(k)]->setValue(v[size_t(k)]);
    }
    // One tick of the live-preview timer, and the preview it starts run to its end.
    void PreviewTick() {
        // Calls the timer's handler directly, so the test does not have to sit out the 500 ms
        // interval.
        form->EffectRuns().PreviewTick();
        ASSERT_TRUE(WaitForEffectWorkers(10000));
    }
    QTemporaryDir files;
};

TEST_F(EffectsWindowTest, ListsHoldTheCatalogueItems) {
    // An ASSERT, because item(4) on the next line would be a null pointer in a shorter list.
    ASSERT_EQ(form->Categories().lists[0]->count(), 5);
    EXPECT_EQ(form->Categories().lists[0]->item(4)->text(), "Crosshatch 2");
    EXPECT_EQ(form->Categories().lists[1]->item(0)->text(), "Black & white");
    EXPECT_EQ(form->Categories().lists[2]->count(), 13);
    EXPECT_EQ(form->Categories().lists[5]->count(), 12);
    EXPECT_EQ(form->EffectRuns().previewTimer->interval(), 500);
}

TEST_F(EffectsWindowTest, PickingAnItemShowsItsSlidersAndPanel) {
    // Tall enough for the designed panel under the preview.
    form->resize(1400, 1000);
    // Lets the layout follow the new size before the panel is asked which form it has taken.
    QCoreApplication::processEvents();
    // The heights and button positions in the table hold for the full panel, not for the compact
    // one.
    ASSERT_FALSE(form->ParamPanel().Compact());
    // One expected panel: name1 and name3 are the captions of the first and third slider, and
    // enabled tells which of the five sliders can be moved.
    struct Row {
        int category, index;
        const char* name1;
        const char* name3;
        std::array<bool, 5> enabled;
        int panelHeight;
        bool contour;
    };
    const Row rows[] = {
        {1, 0, "edge threshold", "brightness", {true, true, true, true, true}, 435, false},
        {2, 0, "level of details", "simplification", {true, true, true, false, false}, 435, false},
        {2, 1, "darkening", "color", {true, true, true, false, false}, 435, false},
        {3, 6, "max brush size", "", {true, true, false, false, false}, 435, false},
        {5, 0, "iterations", "max dot size", {true, true, true, true, true}, 469, true},
        {5, 5, "number of colors", "minimum detail size", {true, true, true, true, true}, 469, false},
        {3, 0, "iterations", "brush size", {true, true, true, true, true}, 435, false},
    };
    for (const Row& r : rows) {
        form->Chooser().Pick(r.category, r.index);
        // The effect number is the category times 100 plus the place in its list: category 5,
        // index 5 is effect 505.
        const int effect = r.category * 100 + r.index;
        SCOPED_TRACE(effect);
        EXPECT_EQ(form->Selection().selectedEffectNumber, effect);
        EXPECT_EQ(form->ParamPanel().names[0]->text(), r.name1);
        EXPECT_EQ(form->ParamPanel().names[2]->text(), r.name3);
        EXPECT_EQ(Enabled(), r.enabled);
        EXPECT_EQ(form->ParamPanel().height(), r.panelHeight);
        // The taller panel is 34 higher (469 against 435), and the apply button sits lower by the
        // same 34 (398 against 364).
        EXPECT_EQ(form->ParamPanel().applyButton->y(), r.panelHeight == 469 ? 398 : 364);
        EXPECT_EQ(form->ParamPanel().contourSwitch->isVisibleTo(&form->ParamPanel()), r.contour);
        // Categories count from 1 and the lists from 0. The five other lists must show -1, no
        // current row, so that one effect at a time looks chosen.
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(form->Categories().lists[size_t(k)]->currentRow(), k == r.category - 1 ? r.index : -1) << k;
    }
    // Not built yet: listed, selected, and said so.
    EXPECT_TRUE(messages.contains("This effect is not available yet."));
}

TEST_F(EffectsWindowTest, HoveredItemIsWhiteInTheDarkTheme) {
    form->Chooser().Select(100);  // opens the first category
    QListWidget* list = form->Categories().lists[0];
    QCoreApplication::processEvents();
    // visualItemRect is in viewport coordinates, which is why the mouse events go to the viewport
    // and not to the list itself.
    const QPoint second = list->visualItemRect(list->item(1)).center();
    const QPoint third = list->visualItemRect(list->item(2)).center();
    testing::SendMouse(list->viewport(), QEvent::MouseMove, second, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(list->item(1)->foreground().color(), QColor(Qt::white));
    testing::SendMouse(list->viewport(), QEvent::MouseMove, third, Qt::NoButton, Qt::NoButton);
    // Invalid data means the item has no colour of its own left, so it is drawn in the list's
    // normal colour again.
    EXPECT_FALSE(list->item(1)->data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(list->item(2)->foreground().color(), QColor(Qt::white));
    // Without a further move no other item takes over the highlight, so leaving the list has to
    // clear it separately.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(list->viewport(), &leave);
    EXPECT_FALSE(list->item(2)->data(Qt::ForegroundRole).isValid());
}

TEST_F(EffectsWindowTest, ContourWindowGoesWithItsSwitch) {
    form->Chooser().Pick(5, 0);
    form->ParamPanel().ContourClick();
    EXPECT_TRUE(form->Options().drawContours);
    EXPECT_TRUE(form->ParamPanel().contourWindow->isVisible());
    form->Chooser().Pick(3, 0);  // no contour switch: the window hides, the switch stays on
    EXPECT_FALSE(form->ParamPanel().contourWindow->isVisible());
    EXPECT_TRUE(form->Options().drawContours);
    form->Chooser().Pick(5, 2);
    // The switch was still on from the first click, so this click turns it off.
    form->ParamPanel().ContourClick();
    EXPECT_FALSE(form->Options().drawContours);
    EXPECT_FALSE(form->ParamPanel().contourWindow->isVisible());
    // The window's bottom stays 8 above the client area's.
    form->ParamPanel().ContourClick();
    const QRect g = form->ParamPanel().contourWindow->geometry();
    // QRect::bottom() is top + height - 1, so 1 is added to get the real lower edge.
    EXPECT_LE(g.bottom() + 1, form->height() - 8);
    EXPECT_GE(g.top(), 8);
}

TEST_F(EffectsWindowTest, FactoryDefaultsAndSelectingByNumber) {
    form->Chooser().Select(100);
    EXPECT_EQ(Sliders(), (std::array<int, 5>{20, 50, 65, 5, 80}));
    // Selecting by number opens the effect's category; the checks after the next Select show that
    // the earlier one closes.
    EXPECT_TRUE(form->Categories().open[0]);
    EXPECT_FALSE(form->Categories().open[5]);
    form->Chooser().Select(601);
    EXPECT_EQ(Sliders(), (std::array<int, 5>{40, 60, 50, 50, 50}));
    EXPECT_EQ(form->Categories().lists[5]->currentRow(), 1);
    EXPECT_TRUE(form->Categories().open[5]);
    EXPECT_FALSE(form->Categories().open[0]);
    // Numbers just past a list and far outside: the first category has 5 items (100 to 104) and
    // the sixth has 12 (600 to 611), so 105 and 612 are the first unknown ones. An unknown number
    // must leave the selection and sliders alone.
    for (int unknown : {612, 750, -1, 105, 1000}) {
        form->Chooser().Select(unknown);
        EXPECT_EQ(form->Selection().selectedEffectNumber, 601) << unknown;
        EXPECT_EQ(Sliders(), (std::array<int, 5>{40, 60, 50, 50, 50})) << unknown;
    }
}

TEST_F(EffectsWindowTest, ResetGestures) {
    form->Chooser().Select(600);
    // Changes the stored value of an effect that is no longer selected when the reset comes, to
    // show that the reset reaches the selected effect only.
    form->Selection().params.Find(600)->Value1 = 77;
    form->Chooser().Select(601);
    SetSliders({1, 2, 3, 4, 5});
    // Stored values are moved off their defaults as well as the sliders, so the reset is checked
    // in both places. SetValue counts the parameters from 1.
    for (int k = 1; k <= 5; ++k) form->Selection().params.Find(601)->SetValue(k, k);
    form->ParamPanel().ResetEffect();
    EXPECT_EQ(Sliders(), (std::array<int, 5>{40, 60, 50, 50, 50}));
    EXPECT_EQ(form->Selection().params.Find(601)->Value1, 40);
    EXPECT_EQ(form->Selection().params.Find(600)->Value1, 77);  // another effect keeps its values

    form->Chooser().Select(200);
    SetSliders({9, 9, 9, 0, 0});
    for (int k = 1; k <= 3; ++k) form->Selection().params.Find(200)->SetValue(k, 9);
    // Sliders count from 1 here, so 3 is the one at index 2 in the arrays; the first two must keep
    // their 9.
    form->ParamPanel().ResetSlider(3);
    EXPECT_EQ(Sliders(), (std::array<int, 5>{9, 9, 0, 0, 0}));
    EXPECT_EQ(form->ParamPanel().values[2]->text(), "0");
    EXPECT_EQ(form->Selection().params.Find(200)->Value3, 0);
    EXPECT_EQ(form->Selection().params.Find(200)->Value1, 9);
}

TEST_F(EffectsWindowTest, ADragGivesOnePreviewAfterRelease) {
    SetTestEffectProc(100, CountingEffect);
    form->Chooser().Select(100);
    OpenPicture();
    // Marks the slider as held, as a mouse drag does, without sending mouse events.
    form->ParamPanel().sliders[0]->setSliderDown(true);
    for (int v : {21, 25, 30, 34}) {
        form->ParamPanel().sliders[0]->setValue(v);
        PreviewTick();  // held: no preview, the timer keeps ticking
        EXPECT_TRUE(form->EffectRuns().previewTimer->isActive());
    }
    EXPECT_EQ(g_runs.load(), 0);
    form->ParamPanel().sliders[0]->setSliderDown(false);
    PreviewTick();
    EXPECT_FALSE(form->EffectRuns().previewTimer->isActive());
    // Four values were passed on the way, yet one run follows, and it stores the value the slider
    // was released at.
    EXPECT_EQ(g_runs.load(), 1);
    EXPECT_EQ(form->Selection().params.Find(100)->Value1, 34);
    const ParamHistory* hist = form->Selection().paramHistory.Find(100);
    // One entry for the whole drag; an entry per value would make undo walk through every stop of
    // the slider.
    ASSERT_EQ(hist->Entries().size(), 1u);
    EXPECT_EQ(hist->Entry(0)[0], 34);
}

TEST_F(EffectsWindowTest, ParameterUndoAndRedoInThePanel) {
    SetTestEffectProc(100, CountingEffect);
    form->Chooser().Select(100);
    OpenPicture();
    const std::array<int, 5> a{10, 10, 10, 10, 10}, b{20, 20, 20, 20, 20}, c{30, 30, 30, 30, 30};
    // Each tick runs a preview that records the set, so the history becomes a, b, c with c as the
    // current step.
    for (auto set : {a, b, c}) {
        SetSliders(set);
        PreviewTick();
    }
    form->ParamPanel().UndoStep();
    form->ParamPanel().UndoStep();
    // Two steps back from c lead to a, the oldest entry; undo therefore looks disabled and redo
    // enabled.
    EXPECT_EQ(Sliders(), a);
    EXPECT_EQ(form->Selection().params.Find(100)->Values(), a);
    EXPECT_FALSE(form->ParamPanel().icons[0]->property("enabledLook").toBool());
    EXPECT_TRUE(form->ParamPanel().icons[1]->property("enabledLook").toBool());
    PreviewTick();  // the preview after a step stores the same values: nothing recorded
    EXPECT_EQ(form->Selection().paramHistory.Find(100)->Entries().size(), 3u);
    form->ParamPanel().RedoStep();
    EXPECT_EQ(Sliders(), b);
    // The position is b after the redo. New values recorded there cut off what lay ahead, so 44
    // takes the third place from c.
    SetSliders({44, 44, 44, 44, 44});
    PreviewTick();
    const ParamHistory* hist = form->Selection().paramHistory.Find(100);
    ASSERT_EQ(hist->Entries().size(), 3u);  // a, b, the new set: c is gone
    EXPECT_EQ(hist->Entry(2)[0], 44);
    EXPECT_FALSE(form->ParamPanel().icons[1]->property("enabledLook").toBool());
    // Another effect's history is its own: undo there does nothing.
    form->Chooser().Select(103);
    const auto shown = Sliders();
    // Effect 103 has no recorded steps, as OpenPicture emptied the table and the previews since
    // then ran for 100.
    form->ParamPanel().UndoStep();
    EXPECT_EQ(Sliders(), shown);
}

TEST_F(EffectsWindowTest, EscDuringARunPausesAndInterruptKeepsThePicture) {
    form->Chooser().Select(103);
    OpenPicture();
    // Only the applied run is endless (the opening's own preview must end by itself).
    SetTestEffectProc(103, EndlessEffect);
    const SharedPicture before = form->Pictures().result;
    int shown = 0;
    bool pausedWhileShown = false;
    QString title;
    // Replaces the modal dialog: it notes the state at the moment of asking and answers at once,
    // so no nested event loop runs.
    form->EffectRuns().runPauseDialog = [&](PauseDialog* dialog) {
        ++shown;
        pausedWhileShown = EffectsPaused();
        title = dialog->windowTitle();
        return int(PauseDialog::Abort);
    };
    form->EffectRuns().Apply();
    // Esc has to arrive while the worker is inside the effect; sent earlier it might find nothing
    // to pause.
    ASSERT_TRUE(ServeUntil([] { return g_inside.load(); }));
    ASSERT_TRUE(form->Runs().IsEffectRunning());
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(form.get(), &esc);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(pausedWhileShown);
    EXPECT_EQ(title, "Processing paused");
    // The pause is lifted even after an interrupt: the effect has to go on to reach its next
    // cancellation check and end.
    EXPECT_FALSE(EffectsPaused());
    // The end of the running state and the end of the worker are separate events, so both are
    // awaited before the picture is compared.
    ASSERT_TRUE(ServeUntil([&] { return !form->Runs().IsEffectRunning() && ActiveEffectWorkers() == 0; }));
    // Compares the shared pointers, so even an equal copy put in its place would fail.
    EXPECT_EQ(form->Pictures().result, before);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    EXPECT_FALSE(form->Progress().pauseButton->isVisible());
}

TEST_F(EffectsWindowTest, PauseDialogAnswers) {
    qint64 now = 0;
    // The dialog's timing is read from this clock, so the test sets the time between answers
    // exactly instead of waiting.
    form->EffectRuns().pauseClock = [&] { return now; };
    int saves = 0;
    form->EffectRuns().saveCurrentImage = [&] { ++saves; };
    // Save, then an Esc that reaches the dialog at once, then a later resume.
    std::vector<std::pair<int, qint64>> answers = {
        {PauseDialog::Yes, 1000}, {PauseDialog::Cancel, 100}, {PauseDialog::Cancel, 900}};
    size_t next = 0;
    form->EffectRuns().runPauseDialog = [&](PauseDialog*) {
        // There is no bounds check, so the list must hold an answer for every time the dialog
        // opens.
        const auto [result, after] = answers[next++];
        now += after;
        return result;
    };
    form->EffectRuns().AskInterrupt();
    // Three openings: after the save, after the ignored Esc, and none after the real resume.
    EXPECT_EQ(next, 3u);
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(form->Runs().cancel.load());  // resumed
    EXPECT_FALSE(EffectsPaused());
    // Interrupt with no effect running sets nothing.
    answers = {{PauseDialog::Abort, 10}};
    next = 0;
    form->EffectRuns().AskInterrupt();
    EXPECT_FALSE(form->Runs().cancel.load());
}

TEST_F(EffectsWindowTest, SaveCurrentImageSavesThePictureAsItStandsWhileTheRunWaits) {
    form->Chooser().Select(103);
    OpenPicture();
    SetTestEffectProc(103, EndlessEffect);
    // Kept as a QImage value, so the comparison below does not depend on what the window holds by
    // then.
    const QImage standing = *form->Pictures().result;
    const QString target = files.filePath("paused.png");
    // The save flow: its format chooser accepted (PNG chosen), its file dialog answered.
    form->UserPrompts().runModal = [](QDialog& dialog) {
        if (auto* combo = dialog.findChild<QComboBox*>("FormatCombo")) {
            const int png = combo->findText("PNG image (*.png)");
            if (png >= 0) combo->setCurrentIndex(png);
        }
        return int(QDialog::Accepted);
    };
    bool pausedDuringSave = false, runningDuringSave = false;
    form->UserPrompts().saveFileDialog = [&](const QString&, const QString&, const QString&) {
        // Read while the file question is open, which is when the run must be held but not ended.
        pausedDuringSave = EffectsPaused();
        runningDuringSave = form->Runs().IsEffectRunning();
        return target;
    };
    // Save, then (later than the Esc guard) resume; the run goes on until interrupted.
    qint64 now = 0;
    form->EffectRuns().pauseClock = [&] { return now; };
    std::vector<int> answers = {PauseDialog::Yes, PauseDialog::Cancel};
    size_t next = 0;
    bool pausedWhenAskedAgain = false;
    form->EffectRuns().runPauseDialog = [&](PauseDialog*) {
        // Advances the clock by 1000 per answer, so the Cancel after the save counts as a real
        // resume and not as a stray Esc.
        now += 1000;
        if (next == 1) pausedWhenAskedAgain = EffectsPaused();
        return answers[next++];
    };
    form->EffectRuns().Apply();
    ASSERT_TRUE(ServeUntil([] { return g_inside.load(); }));
    form->EffectRuns().PauseClick();
    // One opening for the save and one for the resume.
    EXPECT_EQ(next, 2u);
    EXPECT_TRUE(pausedDuringSave);
    EXPECT_TRUE(runningDuringSave);
    EXPECT_TRUE(pausedWhenAskedAgain);
    EXPECT_FALSE(EffectsPaused());
    EXPECT_TRUE(form->Runs().IsEffectRunning());
    EXPECT_FALSE(form->Runs().cancel.load());
    const QImage saved(target);
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), standing.size());
    // PNG keeps pixels exactly, so equality can be asked for without a tolerance.
    EXPECT_EQ(saved.pixel(3, 3), standing.pixel(3, 3));
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    // The resumed effect would otherwise run on for many seconds, so it is cancelled and awaited
    // before the test ends.
    form->Runs().cancel = true;
    ASSERT_TRUE(ServeUntil([&] { return !form->Runs().IsEffectRunning() && ActiveEffectWorkers() == 0; }));
}

TEST_F(EffectsWindowTest, PauseDialogButtons) {
    PauseDialog* dialog = CreatePauseWindow(form.get());
    EXPECT_EQ(dialog->width(), 324);
    EXPECT_EQ(dialog->height(), 246);
    EXPECT_EQ(dialog->Buttons[0]->text(), "Interrupt processing");
    EXPECT_TRUE(dialog->Buttons[0]->isDefault());
    EXPECT_EQ(dialog->Buttons[1]->text(), "Save current image");
    EXPECT_EQ(dialog->Buttons[2]->text(), "Resume processing");
    // A zero timer fires only once exec() is running its event loop, so the dialog is already open
    // when it is rejected or clicked.
    QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });  // Esc
    EXPECT_EQ(dialog->exec(), int(PauseDialog::Cancel));
    QTimer::singleShot(0, dialog, [dialog] { dialog->Buttons[0]->click(); });
    EXPECT_EQ(dialog->exec(), int(PauseDialog::Abort));
    QTimer::singleShot(0, dialog, [dialog] { dialog->Buttons[1]->click(); });
    EXPECT_EQ(dialog->exec(), int(PauseDialog::Yes));
    delete dialog;
}

TEST_F(EffectsWindowTest, FailedEffectRestoresThePictureAndSaysWhy) {
    SetTestEffectProc(200, FailingEffect);
    form->Chooser().Select(200);
    OpenPicture();
    const SharedPicture before = form->Pictures().result;
    form->EffectRuns().Apply();
    // Waits for the message as well as the end of the run, so the checks below do not depend on
    // which comes first.
    ASSERT_TRUE(ServeUntil([&] { return !messages.isEmpty() && !form->Runs().IsEffectRunning(); }));
    EXPECT_EQ(form->Pictures().result, before);
    ASSERT_EQ(messages.size(), 1);
    // Beginning and reason are checked apart, which leaves the wording between them free.
    EXPECT_TRUE(messages[0].startsWith("The effect could not be completed.\n(")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("boom"));
}

TEST_F(EffectsWindowTest, UndoAndRedoStepThroughAppliedResults) {
    SetTestEffectProc(100, CountingEffect);
    form->Chooser().Select(100);
    OpenPicture();  // red, 64 x 48
    const SharedPicture opened = form->Pictures().result;
    QToolButton* undo = form->findChild<QToolButton*>(QStringLiteral("undoButton"));
    QToolButton* redo = form->findChild<QToolButton*>(QStringLiteral("redoButton"));
    ASSERT_TRUE(undo && redo);
    // The opened picture is saved to the history in the background; the button's look is checked
    // after that has finished.
    ASSERT_TRUE(ServeUntil([&] { return form->Pictures().history->PendingSaves() == 0; }));
    EXPECT_FALSE(undo->property("enabledLook").toBool());  // one state only

    form->EffectRuns().Apply();
    ASSERT_TRUE(ServeUntil([&] { return !form->Runs().IsEffectRunning() && ActiveEffectWorkers() == 0; }));
    ASSERT_EQ(QColor(form->Pictures().result->pixel(5, 5)), QColor(128, 128, 128));
    form->Geometry().TurnRight();  // quarter turn: 48 x 64
    // The size tells this state from the one before it: the turned picture is the same flat grey,
    // so its colour could not.
    ASSERT_EQ(form->Pictures().result->size(), QSize(48, 64));
    EXPECT_TRUE(undo->property("enabledLook").toBool());
    EXPECT_FALSE(redo->property("enabledLook").toBool());

    // Ctrl+Z twice: the grey result, then the opened picture; the source stays.
    auto key = [&](Qt::KeyboardModifiers mods) { form->Commands().KeyDown(Qt::Key_Z, QString(), mods); };
    // The states are red 64 x 48, grey 64 x 48 and grey 48 x 64. Each step back is recognised by
    // its size or its colour.
    key(Qt::ControlModifier);
    EXPECT_EQ(form->Pictures().result->size(), QSize(64, 48));
    EXPECT_EQ(QColor(form->Pictures().result->pixel(5, 5)), QColor(128, 128, 128));
    undo->click();
    EXPECT_EQ(QColor(form->Pictures().result->pixel(5, 5)), QColor(200, 40, 40));
    EXPECT_EQ(form->Pictures().source->size(), opened->size());
    EXPECT_EQ(QColor(form->Pictures().source->pixel(5, 5)), QColor(200, 40, 40));
    EXPECT_FALSE(undo->property("enabledLook").toBool());
    EXPECT_TRUE(redo->property("enabledLook").toBool());

    // Redo by key, menu item and button: back to the turned picture and no further.
    key(Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QColor(form->Pictures().result->pixel(5, 5)), QColor(128, 128, 128));
    form->Commands().RunMenuItem(QStringLiteral("RedoMI"));
    EXPECT_EQ(form->Pictures().result->size(), QSize(48, 64));
    // The newest state was already reached by the menu item, so this click must change nothing.
    redo->click();
    EXPECT_EQ(form->Pictures().result->size(), QSize(48, 64));
    EXPECT_FALSE(redo->property("enabledLook").toBool());
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
}

TEST_F(EffectsWindowTest, UndoWaitsWhileAnEffectRuns) {
    form->Chooser().Select(103);
    OpenPicture();
    // Gives undo something to take back; without it the picture would stay the same whether or not
    // undo is held off.
    form->Geometry().TurnRight();
    SetTestEffectProc(103, EndlessEffect);
    form->EffectRuns().runPauseDialog = [&](PauseDialog*) { return int(PauseDialog::Abort); };
    const SharedPicture turned = form->Pictures().result;
    form->EffectRuns().Apply();
    ASSERT_TRUE(ServeUntil([] { return g_inside.load(); }));
    form->Stage().Undo();
    EXPECT_EQ(form->Pictures().result, turned);
    // Undo has been tested by now; the interrupt ends the endless run so that no worker outlives
    // the test.
    form->EffectRuns().AskInterrupt();
    ASSERT_TRUE(ServeUntil([&] { return !form->Runs().IsEffectRunning() && ActiveEffectWorkers() == 0; }));
}

TEST_F(EffectsWindowTest, LateProgressOfAnEndedRunLeavesANewerRunAlone) {
    form->Host().SetCurrentEffectNumber(100);
    // Taken while run 100 is current. It marks the progress reports that belong to this run.
    const uint64_t first = form->Host().RunSerial();
    // A value of 101 ends the progress, and with no result pending it ends the running state too.
    form->Host().UpdateProgressBar(101);
    EXPECT_FALSE(form->Runs().IsEffectRunning());
    form->Host().SetCurrentEffectNumber(103);
    form->Host().UpdateProgressBarOfRun(101, first);  // late
    // The end report carries the first run's serial, so it must not clear effect 103, which has
    // started since.
    EXPECT_EQ(form->Runs().currentEffectNumber.load(), 103);
    form->Host().UpdateProgressBarOfRun(40, first);
    // The same holds for an ordinary value: 40 from the old run stays hidden, while 40 with the
    // current serial shows the display.
    EXPECT_FALSE(form->Progress().pill->isVisible());
    form->Host().UpdateProgressBarOfRun(40, form->Host().RunSerial());
    EXPECT_TRUE(form->Progress().pill->isVisible());
    EXPECT_TRUE(form->Progress().pauseButton->isVisible());
    form->Host().UpdateProgressBarOfRun(101, form->Host().RunSerial());
    // -1 stands for no current effect; the end report now came from the run it belongs to.
    EXPECT_EQ(form->Runs().currentEffectNumber.load(), -1);
    EXPECT_FALSE(form->Progress().pauseButton->isVisible());
}

// An effect's own end of progress comes before its result is textured and installed:
// the running state (which refuses a second run, and which the batch waits on) lasts
// until the result is in, and the texture is laid over it.
TEST_F(EffectsWindowTest, TheRunningStateLastsUntilTheResultIsInstalled) {
    SetTestEffectProc(100, LastProgressBeforeTheResult);
    form->Selection().selectedEffectNumber = 100;
    OpenPicture();
    QImage texture(64, 64, QImage::Format_ARGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) texture.setPixel(x, y, ((x / 4 + y / 4) % 2) ? qRgb(20, 20, 20) : qRgb(240, 240, 240));
    form->Choices().textureBitmap = texture;
    form->Choices().textureStrength = 80;
    form->Options().addTexture = true;
    // Cleared after the opening, because its preview may already have run this routine and raised
    // the first flag.
    g_lastProgressHandled = false;
    g_letFinish = false;
    const SharedPicture before = form->Pictures().result;
    form->EffectRuns().Apply();
    ASSERT_TRUE(ServeUntil([] { return g_lastProgressHandled.load(); }));
    // The gap under test: the progress display has gone, yet the run still counts as running and
    // the old picture is still in place.
    EXPECT_FALSE(form->Progress().pill->isVisible());
    EXPECT_TRUE(form->Runs().IsEffectRunning());
    EXPECT_EQ(form->Pictures().result, before);
    // A second run asked for meanwhile is refused.
    messages.clear();
    form->EffectRuns().Apply();
    EXPECT_EQ(messages, QStringList{"Please wait for the current effect to finish."});
    // Lets the worker leave its loop and return, after which the result is textured and installed.
    g_letFinish = true;
    bool endedBeforeInstall = false;
    ASSERT_TRUE(ServeUntil([&] {
        // Looked at on every round of waiting, so even a short moment with the run over and the
        // old picture still shown is caught.
        if (!form->Runs().IsEffectRunning() && form->Pictures().result == before) endedBeforeInstall = true;
        return !form->Runs().IsEffectRunning() && ActiveEffectWorkers() == 0;
    }));
    EXPECT_FALSE(endedBeforeInstall);
    const SharedPicture result = form->Pictures().result;
    ASSERT_TRUE(result && result != before);
    // Grey 128 under the checkered texture: dark and light squares differ.
    EXPECT_NE(result->pixel(1, 1), result->pixel(5, 1));
    EXPECT_FALSE(FullRunResultPending());
    form->Options().addTexture = false;
}

TEST_F(EffectsWindowTest, SeedPrompt) {
    QString answer;
    QString prefilled;
    bool ok = true;
    // The text parameter goes both ways: it arrives with the prefilled value and leaves with the
    // answer.
    form->UserPrompts().inputQuery = [&](const QString&, const QString&, QString& text) {
        prefilled = text;
        text = answer;
        return ok;
    };
    SetFixedSeed(false, 0);
    // The blanks around the number must not keep it from being accepted.
    answer = " 17 ";
    form->ParamPanel().SeedPrompt();
    EXPECT_TRUE(FixedSeedOn());
    EXPECT_EQ(FixedSeed(), 17);
    EXPECT_EQ(GetSetting("seed"), "17");
    answer = "seventeen";
    form->ParamPanel().SeedPrompt();
    EXPECT_EQ(prefilled, "17");
    // An answer that is not a number leaves the earlier seed of 17 in force.
    EXPECT_TRUE(FixedSeedOn());
    // An empty answer turns the fixed seed off, and the setting is stored as "auto".
    answer = "";
    form->ParamPanel().SeedPrompt();
    EXPECT_FALSE(FixedSeedOn());
    EXPECT_EQ(GetSetting("seed"), "auto");
    // With false returned the text must be ignored, although "5" would be a valid seed.
    ok = false;
    answer = "5";
    form->ParamPanel().SeedPrompt();  // cancelled
    EXPECT_FALSE(FixedSeedOn());
}

TEST_F(EffectsWindowTest, BlankCanvasTakesTheSourceSizeAndColour) {
    OpenPicture(40, 30);
    form->QuickCommands().askCanvasColour = [](uint32_t& c) {
        // Alpha comes first, as in a QRgb, so this is an opaque colour that can be compared with
        // pixel() directly.
        c = 0xFF123456u;
        return true;
    };
    const SharedPicture source = form->Pictures().source;
    form->QuickCommands().BlankCanvas();
    ASSERT_TRUE(ServeUntil([&] { return form->Runs().backgroundWorkers.load() == 0; }));
    ASSERT_TRUE(form->Pictures().result);
    EXPECT_EQ(form->Pictures().result->size(), QSize(40, 30));
    EXPECT_EQ(form->Pictures().result->pixel(5, 5), 0xFF123456u);
    EXPECT_EQ(form->Pictures().source, source);
    // Cancelled: nothing changes.
    form->QuickCommands().askCanvasColour = [](uint32_t&) { return false; };
    const SharedPicture blank = form->Pictures().result;
    form->QuickCommands().BlankCanvas();
    // Checked without waiting: a cancelled question must not start a worker at all.
    EXPECT_EQ(form->Runs().backgroundWorkers.load(), 0);
    EXPECT_EQ(form->Pictures().result, blank);
}

TEST_F(EffectsWindowTest, AutoEnhanceEnhancesTheSourceAndRestoresTheControls) {
    form->QuickCommands().AutoEnhance();
    // value(0) gives an empty string when the list is empty, so a missing message fails the check
    // and does not crash.
    EXPECT_EQ(messages.value(0), "no image loaded");
    OpenPicture(40, 30);
    form->QuickCommands().askCanvasColour = [](uint32_t& c) {
        c = 0xFF000000u;
        return true;
    };
    form->QuickCommands().BlankCanvas();  // the result differs from the source now
    ASSERT_TRUE(ServeUntil([&] { return form->Runs().backgroundWorkers.load() == 0; }));
    form->QuickCommands().AutoEnhance();
    EXPECT_EQ(form->Runs().backgroundWorkers.load(), 1);  // counted: a close waits for it
    ASSERT_TRUE(ServeUntil([&] { return form->Runs().backgroundWorkers.load() == 0; }));
    EXPECT_TRUE(form->QuickCommands().EnhanceIdle());
    // No override cursor may be left on the application once the enhancement is over.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // An enhancement of the red source, not of the black canvas.
    const QColor c = QColor::fromRgba(form->Pictures().result->pixel(5, 5));
    // The source's red is 200 and the canvas is black, so a red above 100 points to the source as
    // the input.
    EXPECT_GT(c.red(), 100);
}

} // namespace
} // namespace tq
