// The script editor over the real main window: runs on the current picture, mini mode,
// progress, errors and keys.
#include "app/script_editor/script_editor_window.h"

#include "app/script_editor/script_insert_panel.h"
#include "app/script_editor/script_reference_panel.h"
#include "app/shell/keyboard_focus.h"
#include "app/shell/rounded_rect.h"

#include "core/picture_repository.h"
#include "main_window_test_support.h"
#include "workspace/image_history.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QWindow>

// The platform's key entry (what a key press of the windowing system goes through).
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text = QString(), bool autorep = false, ushort count = 1);

namespace tq {
namespace {

// Drives the script editor over a real main window through its Run, buttons and keys, then reads
// back the status line, window size, focus, pictures and history. Scripts run in the background,
// so tests serve the event loop until the run has ended before they compare results. Keys take two
// ways: Key hands an event straight to the editor, while PlatformKey enters where the windowing
// system does, so that focus and Tab handling take part. The focus tests call ShowActive first,
// since PlatformKey needs the editor's native window and a known focus.
class ScriptEditorTest : public testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        CreateRepository();  // the frames, textures and brush sheet scripts use
    }
    // Opens a plain picture and lets its history state land.
    bool Open(int width, int height) {
        // A failed open gives false at once. After a good one the wait matters to tests that note
        // the history count before a run: a state landing late would be taken for one the script
        // made.
        const bool opened = OpenFilledPicture(width, height, Qt::white);
        // The history keeps its states on a worker.
        return opened && ServeUntil([&] { return form->Pictures().history->Count() >= 1; });
    }
    ScriptEditorWindow& Editor() { return form->ScriptEditor(); }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Delivered directly and at once, whichever widget has the focus; only the press is sent.
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(&Editor(), &press);
    }
    // A key as the windowing system delivers it to the editor's window.
    void PlatformKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // windowHandle() is null until the editor has a native window, so the editor has to be
        // shown first. The release follows so that no key is left held down.
        qt_handleKeyEvent(Editor().windowHandle(), QEvent::KeyPress, key, modifiers);
        qt_handleKeyEvent(Editor().windowHandle(), QEvent::KeyRelease, key, modifiers);
    }
    // The editor shown as the active window, the focus in the script text.
    void ShowActive() {
        ShowSettled();
        Editor().ShowEditor();
        Editor().activateWindow();
        // activateWindow only asks the platform; this call makes the editor the active window
        // within Qt itself.
        QApplication::setActiveWindow(&Editor());
        QCoreApplication::processEvents();
        // Set after the events are served, since activation can move the focus on its own.
        Editor().script->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), Editor().script);
    }
    bool WaitForRunEnd() {
        // The editor's run and the window's background work are separate conditions, and both must
        // end before the pool is drained. If the first wait times out, the second is skipped and
        // the result is false.
        return ServeUntil([&] { return !Editor().Running() && !form->Runs().IsBackgroundWorkRunning(); }, 60000) &&
               ServeUntilPoolIdle();
    }
};

TEST_F(ScriptEditorTest, TheDefaultScriptRunsOnTheCurrentPicture) {
    ShowSettled();
    ASSERT_TRUE(Open(60, 40));
    form->Commands().RunMenuItem("ScriptMI");
    ASSERT_TRUE(Editor().isVisible());
    EXPECT_EQ(Editor().script->toPlainText().split('\n'), DefaultEditorScript());
    const QSize full = Editor().size();
    // Noted before the run: the whole script may add just one state, however many steps it has.
    const int states = form->Pictures().history->Count();

    QStringList statuses;
    // Run returns with the script still under way. No events are served between here and the wait
    // below, so the mini mode and button checks meet a run that cannot have finished in the
    // meantime.
    Editor().Run();
    // Mini mode at once, centred where the full editor was.
    EXPECT_TRUE(Editor().MiniMode());
    EXPECT_EQ(Editor().size(), QSize(ScriptEditorWindow::kMiniWidth, ScriptEditorWindow::kMiniHeight));
    EXPECT_FALSE(Editor().body->isVisible());
    // Restore shows the running editor with Cancel and Minimize; Minimize shrinks it again.
    Editor().miniRestore->click();
    EXPECT_EQ(Editor().size(), full);
    EXPECT_TRUE(Editor().cancelButton->isVisible());
    EXPECT_TRUE(Editor().minimizeButton->isVisible());
    EXPECT_FALSE(Editor().runButton->isVisible());
    Key(Qt::Key_Escape);  // not while a script runs
    EXPECT_TRUE(Editor().isVisible());
    Editor().minimizeButton->click();
    EXPECT_TRUE(Editor().MiniMode());

    // The condition also serves as a recorder: at each look it keeps the status text if it differs
    // from the last one kept, so a text that stays is listed once.
    ASSERT_TRUE(ServeUntil([&] {
        const QString text = Editor().miniStatus->text();
        if (statuses.isEmpty() || statuses.back() != text) statuses << text;
        return !Editor().Running();
    }, 60000));
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_FALSE(Editor().MiniMode());
    EXPECT_EQ(Editor().size(), full);
    EXPECT_EQ(Editor().status->text(), "Script completed successfully");
    // Step texts look like "3/17: " and a name, 17 being the total. One match is enough, because a
    // short step can come and go between two looks.
    EXPECT_TRUE(statuses.filter(QRegularExpression("^\\d+/17: ")).size() >= 1) << statuses.join(" | ").toStdString();
    // The new state is stored on a worker and may land after the run has ended, hence a wait and
    // not a plain comparison.
    EXPECT_TRUE(ServeUntil([&] { return form->Pictures().history->Count() == states + 1; }));
    EXPECT_TRUE(Editor().runButton->isVisible());
    EXPECT_FALSE(Editor().script->isReadOnly());
}

TEST_F(ScriptEditorTest, ACancelChangesNeitherPicturesNorHistory) {
    ASSERT_TRUE(Open(30, 20));
    Editor().ShowEditor();
    // Pictures and state count are noted before the run, so a cancelled script that handed over
    // even one step's outcome would show as a difference.
    const SharedPicture result = form->Pictures().result, source = form->Pictures().source;
    const int states = form->Pictures().history->Count();
    Editor().script->setPlainText("RESIZE 50% 50%\nSWAP");
    Editor().Run();
    // Clicked with no events served since Run, so the cancel meets a running script. Its outcome
    // is then waited for, not expected at once.
    Editor().miniCancel->click();
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(Editor().status->text(), "Cancelled by user");
    EXPECT_EQ(form->Pictures().result, result);
    EXPECT_EQ(form->Pictures().source, source);
    EXPECT_EQ(form->Pictures().history->Count(), states);
    EXPECT_FALSE(Editor().MiniMode());
}

TEST_F(ScriptEditorTest, ParseErrorsListFiveAndCountTheRest) {
    ASSERT_TRUE(Open(30, 20));
    Editor().ShowEditor();
    // Seven of the eight lines are faulty and the last one is valid. Five errors are listed and 7
    // - 5 = 2 are only counted, namely those of the TEXT and FONT lines.
    Editor().script->setPlainText("SAVE\nLOAD\nSEED x\nBLEND a\nPaint\nTEXT 1\nFONT x\nSWAP");
    Key(Qt::Key_F5);
    EXPECT_FALSE(Editor().Running());
    EXPECT_FALSE(Editor().MiniMode());
    EXPECT_EQ(Editor().status->text(), "Parse errors found");
    // One box for all errors together; asserted because the next check reads the first entry.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], "Script errors:\n\n"
                           "Line 1: SAVE requires a slot name\n"
                           "Line 2: LOAD requires a slot name\n"
                           "Line 3: SEED requires a whole number or AUTO\n"
                           "Line 4: BLEND requires at least slot and opacity\n"
                           "Line 5: Unknown command \"Paint\"\n"
                           "... and 2 more errors");
}

TEST_F(ScriptEditorTest, ProgressOfStepsAndEffects) {
    ASSERT_TRUE(Open(30, 20));
    // A step counts as done only when the next begins: at step 3 of 4 two are complete, so 2 / 4 =
    // 50 %, and 87.5 pixels round to 88.
    Editor().UpdateProgress(3, 4, "Watercolor");
    EXPECT_EQ(Editor().status->text(), "3/4: Watercolor");
    EXPECT_EQ(Editor().progressFill->width(), 88);  // 50 % of 175
    // Half of the third step adds half of its quarter: (2 + 0.5) / 4 = 62.5 %, and 175 * 0.625 =
    // 109.4 gives 109 pixels.
    Editor().UpdateStepFraction(50);
    EXPECT_FLOAT_EQ(Editor().Progress().Shown(), 62.5f);
    EXPECT_EQ(Editor().progressFill->width(), 109);
    // 30 would mean (2 + 0.3) / 4 = 57.5 %, less than already shown; the bar keeps its place and
    // does not run backwards.
    Editor().UpdateStepFraction(30);
    EXPECT_FLOAT_EQ(Editor().Progress().Shown(), 62.5f);
    EXPECT_EQ(Editor().progressFill->width(), 109);
}

// A refused run still ends the editor's run: it never stays in mini mode.
TEST_F(ScriptEditorTest, ARefusedRunLeavesMiniMode) {
    Editor().ShowEditor();
    Editor().script->setPlainText("SWAP");
    // SWAP parses, so the refusal comes from the missing picture and not from the script.
    Editor().Run();  // no picture
    EXPECT_FALSE(Editor().Running());
    EXPECT_FALSE(Editor().MiniMode());
    EXPECT_EQ(Editor().status->text(), "No image loaded");

    ASSERT_TRUE(Open(30, 20));
    // Set by hand in place of a real batch, and only around the call, because Run decides on the
    // refusal before it returns.
    form->Runs().batchRunning = true;
    Editor().Run();
    form->Runs().batchRunning = false;
    EXPECT_FALSE(Editor().MiniMode());
    EXPECT_EQ(Editor().status->text(), "Please wait for the current effect to finish.");
}

TEST_F(ScriptEditorTest, KeysAndSidePanels) {
    ASSERT_TRUE(Open(30, 20));
    QStringList saveDialogs;
    // Takes the place of the file dialog: it records the name it is offered, here the settings
    // folder, and answers with a file in the test's own folder.
    form->UserPrompts().saveFileDialog = [&](const QString&, const QString& name, const QString&) {
        saveDialogs << name;
        return pictureDir.filePath("mine.tqs");
    };
    Editor().ShowEditor();
    Editor().script->setPlainText("SWAP");
    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saveDialogs, QStringList{SettingsFolder()});
    QFile saved(pictureDir.filePath("mine.tqs"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Read as raw bytes, so the line end is visible: the text has none, yet the file ends its last
    // line with CR LF.
    EXPECT_EQ(saved.readAll(), QByteArray("SWAP\r\n"));

    // A side panel hides the editor; closing it brings the editor back.
    form->SidePanels().Show(new QWidget);
    EXPECT_FALSE(Editor().isVisible());
    form->SidePanels().Close();
    EXPECT_TRUE(Editor().isVisible());

    // So do the picture tools and the open dialog.
    form->UserPrompts().openFileDialog = [](const QString&, const QString&) { return QString(); };
    // Each way of opening something starts from a freshly shown editor, since the one before has
    // hidden it. The file dialog answers with an empty name, as for a cancelled choice, and the
    // editor is hidden all the same.
    for (const std::function<void()>& open :
         std::vector<std::function<void()>>{[&] { emit form->Left().toolClicked(LeftPanel::Rotation); },
                                            [&] { form->Commands().RunMenuItem("OpenMI"); }}) {
        Editor().ShowEditor();
        open();
        EXPECT_FALSE(Editor().isVisible());
    }
    // The rotation tool clicked above may still be open. Toggle would open a closed one, hence the
    // check first.
    if (form->FineRotation().IsOpen()) form->FineRotation().Toggle();

    Editor().ShowEditor();
    Key(Qt::Key_Escape);
    EXPECT_FALSE(Editor().isVisible());
}

TEST_F(ScriptEditorTest, TabWalksTheWholeEditorAndTheRingFollows) {
    ShowActive();
    const QString text = Editor().script->toPlainText();
    const std::vector<QWidget*> stops = Editor().Focus().TabStops(&Editor());
    const auto at = std::find(stops.begin(), stops.end(), Editor().script);
    // Asserted before the iterator is turned into an index below.
    ASSERT_NE(at, stops.end());
    ASSERT_GE(stops.size(), 10u);  // the text, the Insert buttons, the list, the bottom row
    // Neighbours are taken modulo the number of stops, so the test holds wherever the text stands
    // in the walk: from the last stop the next one is the first.
    const size_t i = size_t(at - stops.begin());
    QWidget* next = stops[(i + 1) % stops.size()];
    PlatformKey(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next);
    EXPECT_EQ(Editor().script->toPlainText(), text);  // no tab typed into the script
    RoundedRect* ring = Editor().Focus().Ring();
    EXPECT_TRUE(ring->isVisible());
    PlatformKey(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), Editor().script);
    // Shift+Tab can arrive as Tab with Shift or as Backtab, depending on the platform; both must
    // step backwards.
    PlatformKey(Qt::Key_Backtab, Qt::ShiftModifier);
    // The size is added before 1 is taken away because the index is unsigned: with 10 stops and
    // the text at 0, (0 + 10 - 1) % 10 = 9.
    EXPECT_EQ(QApplication::focusWidget(), stops[(i + stops.size() - 1) % stops.size()]);
    PlatformKey(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), Editor().script);
    // With Ctrl or Alt the editor's walk leaves the key alone (so does the text).
    for (Qt::KeyboardModifier held : {Qt::ControlModifier, Qt::AltModifier}) {
        PlatformKey(Qt::Key_Tab, held);
        EXPECT_EQ(QApplication::focusWidget(), Editor().script) << held;
    }
    // Esc takes the ring away (and closes the idle editor).
    PlatformKey(Qt::Key_Tab);
    ASSERT_TRUE(ring->isVisible());
    PlatformKey(Qt::Key_Escape);
    EXPECT_FALSE(ring->isVisible());
}

TEST_F(ScriptEditorTest, TabStaysInsideTheOpenReference) {
    ShowActive();
    Editor().reference->Toggle();
    ASSERT_TRUE(Editor().reference->isVisible());
    const std::vector<QWidget*> stops = Editor().Focus().TabStops(Editor().reference);
    ASSERT_FALSE(stops.empty());
    // Two presses more than there are stops, so the walk passes the panel's end and has to wrap
    // round inside it.
    for (int k = 0; k < int(stops.size()) + 2; ++k) {
        PlatformKey(Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(Editor().reference->isAncestorOf(focused)) << k << " " << focused->objectName().toStdString();
    }
    PlatformKey(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_TRUE(Editor().reference->isAncestorOf(QApplication::focusWidget()));
    // Closed again: the whole editor.
    Editor().reference->Toggle();
    // A known starting point, whatever closing the panel did to the focus; the next Tab must leave
    // the text without entering the hidden panel.
    Editor().script->setFocus();
    PlatformKey(Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), Editor().script);
    EXPECT_FALSE(Editor().reference->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(ScriptEditorTest, TabStaysInsideTheMiniPanelAndEnterActsOnTheRing) {
    ASSERT_TRUE(Open(30, 20));
    ShowActive();
    Editor().script->setPlainText("RESIZE 50% 50%\nSWAP");
    Editor().Run();
    ASSERT_TRUE(Editor().MiniMode());
    // Keys delivered at once, before the run can end.
    PlatformKey(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Editor().miniCancel);
    PlatformKey(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Editor().miniRestore);
    // The mini panel has two stops, Cancel and Restore, so a third Tab is back at the first.
    PlatformKey(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Editor().miniCancel);
    PlatformKey(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), Editor().miniRestore);
    // Enter on the button the ring marks clicks it: Restore.
    PlatformKey(Qt::Key_Return);
    EXPECT_FALSE(Editor().MiniMode());
    EXPECT_TRUE(Editor().Running());
    // Restore left the script running, so it is cancelled through the full editor's button and
    // waited for; no work is left going when the window is torn down.
    Editor().cancelButton->click();
    ASSERT_TRUE(WaitForRunEnd());
}

TEST_F(ScriptEditorTest, TheFullResetPutsBackTheShortDefaultScript) {
    ShowSettled();
    Editor().ShowEditor();
    Editor().script->setPlainText("SWAP\nBOGUS");
    Editor().Run();  // a parse error in the status line
    ASSERT_FALSE(Editor().status->text().isEmpty());
    Editor().ResetToDefaultScript();
    // Written out in full and not taken from the program, so a change to the short script has to
    // be made here as well.
    const QStringList expected = {"# Tintoramique Example Script",
                                  "# Lines starting with # are comments",
                                  "####################################",
                                  "",
                                  "#Start from the source image",
                                  "RESET",
                                  "EFFECT Watercolor 30 40 40 100 20",
                                  "SAVE myslot",
                                  "RESET",
                                  "EFFECT Watercolor2 90 20 55 20 55",
                                  "BLEND myslot 50",
                                  "SAVE myslot",
                                  "NOCLEAR",
                                  "EFFECT WatercolorSplashes 10 70 10 50 80",
                                  "BLEND myslot 70",
                                  "EFFECT Adjustments 55 52 55 15 52",
                                  "FONT Georgia 24 italic #AAFFFFFF",
                                  "TEXT 99% 99% 'Tintoramique' shadow=on",
                                  "FRAME brushstrokes 20 #FFFFFFFF",
                                  "TEXTURE #2 30 1"};
    EXPECT_EQ(Editor().script->toPlainText().split('\n'), expected);
    // Blocks count from 0, so 19 is the last of the 20 lines, with the cursor before its first
    // character.
    EXPECT_EQ(Editor().script->textCursor().blockNumber(), 19);
    EXPECT_EQ(Editor().script->textCursor().positionInBlock(), 0);
    EXPECT_TRUE(Editor().status->text().isEmpty());
}

TEST_F(ScriptEditorTest, NoEditorWithoutAPicture) {
    // The same menu item opens the editor once a picture is loaded, as the first test shows.
    form->Commands().RunMenuItem("ScriptMI");
    EXPECT_FALSE(Editor().isVisible());
}

} // namespace
} // namespace tq
