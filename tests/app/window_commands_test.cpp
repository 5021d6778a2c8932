// The keyboard in the real main window: the main menu and its language popup, the
// shortcut table reaching the commands, Esc during an effect, Enter and Esc on the crop
// tool, and Tab with the focus ring. Keys enter where the platform delivers them: at
// the window, before any control and before the window's other shortcuts.
#include "app/batch/batch_panel.h"
#include "app/script_editor/script_editor_window.h"
#include "main_window_test_support.h"
#include "app/panels/side_panel_host.h"
#include "app/dialogs/donation_box.h"
#include "app/dialogs/update_box.h"

#include "app/canvas/canvas_box.h"
#include "app/canvas/crop_tool.h"
#include "app/canvas/fine_rotate_window.h"
#include "app/shell/main_menu.h"
#include "app/canvas/text_window.h"
#include "app/dialogs/print_window.h"
#include "app/effects/pause_dialog.h"
#include "core/languages.h"
#include "core/settings.h"
#include "core/theme_colors.h"
#include "engine/effect_context.h"
#include "engine/effect_dispatch.h"
#include "engine/effect_run.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QThread>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include <atomic>

// The platform's key entry (what a key press of the windowing system goes through).
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text = QString(), bool autorep = false, ushort count = 1);

namespace tq {
namespace {

// Drives a shown main window by feeding key events to its native window handle and then reading
// the resulting state: visible panels, label colours, picture sizes, zoom and recorded messages.
// Press sends one key down and up and lets the event loop run; Letter builds on it and decides
// whether the key also carries text. Prompts and dialogs are replaced by callbacks on the form, so
// a test can count them without blocking. Work that finishes in the background has to be awaited
// with ServeUntil or ServeUntilPoolIdle before its result is read. The flag below is atomic
// because the test effect sets it while the test polls it.
std::atomic<bool> g_inside{false};

// Effect body that lasts long enough to be interrupted: 20000 rounds of at least 1 ms each are 20
// seconds or more. It raises g_inside first, so a test can wait until the effect has really begun,
// and calls CheckCancellation in every round so that a pause or an abort does not have to wait for
// the loop to end.
void EndlessEffect(const SharedPicture&, QImage& dest, int, int, int, int, int, bool) {
    g_inside = true;
    for (int i = 0; i < 20000; ++i) {
        CheckCancellation();
        QThread::msleep(1);
    }
    dest.fill(Qt::black);
}

const char* const kNotAvailable = "This command is not available yet.";

// Shows the form at 1080 x 768 before each test. The positions and heights expected by the menu
// and popup tests are worked out from that size, so changing it means recalculating them.
class KeysWindowTest : public testing::MainWindowTest {
protected:
    void SetUp() override {
        // The base set-up has to run first, since everything below works on the form.
        MainWindowTest::SetUp();
        ASSERT_TRUE(files.isValid());
        form->resize(1080, 768);
        ShowSettled();
        form->activateWindow();
        // Lets the activation take effect before a test sends keys or asks for the focus widget.
        QCoreApplication::processEvents();
        // Press hands this handle to the platform entry, so without a native window no test here
        // can send a key.
        ASSERT_NE(form->windowHandle(), nullptr);
        // The flag is global and keeps its value from one test to the next; a stale true would end
        // the wait for the effect too early.
        g_inside = false;
    }
    void TearDown() override {
        // The test procedure is registered outside the form, so it is taken out here even for
        // tests that never set it. Otherwise effect 103 would stay replaced for later tests.
        SetTestEffectProc(103, nullptr);
        MainWindowTest::TearDown();
    }
    // Sends press and release through the platform entry, so the key takes the route of real
    // typing with its shortcut handling, which an event sent straight to a widget would bypass.
    // The text matters for edits, which insert the text and not the key code. The closing
    // processEvents delivers what the key has queued, but does not wait for background work.
    void Press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString()) {
        qt_handleKeyEvent(form->windowHandle(), QEvent::KeyPress, key, mods, text);
        qt_handleKeyEvent(form->windowHandle(), QEvent::KeyRelease, key, mods, text);
        QCoreApplication::processEvents();
    }
    // Takes a capital from 'A' to 'Z', because the key code is counted from Key_A by the distance
    // to 'A'.
    void Letter(char c, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // With Ctrl or Alt the key carries no text. Otherwise the text follows Shift: 'S' alone
        // gives 83 + 32 = 115, which is "s", and with Shift it stays "S".
        const bool plain = !(mods & (Qt::ControlModifier | Qt::AltModifier));
        Press(Qt::Key_A + (c - 'A'), mods, plain ? QString(QChar(mods & Qt::ShiftModifier ? c : c + 32)) : QString());
    }
    // Writes a one-coloured PNG into the temporary folder and opens it the way a user's file is
    // opened. The ASSERT lines end only this helper when they fail; the calling test goes on.
    void OpenPicture(int w = 64, int h = 48) {
        QImage picture(w, h, QImage::Format_RGB32);
        picture.fill(QColor(200, 40, 40));
        const QString path = files.filePath("picture.png");
        ASSERT_TRUE(picture.save(path, "PNG"));
        ASSERT_TRUE(OpenAndWait(path));
        // Stopped before the wait for the pool: a timer still running could start a preview
        // afterwards and change the state under the test.
        form->EffectRuns().previewTimer->stop();
        ASSERT_TRUE(ServeUntilPoolIdle());
    }
    MainMenu& Menu() { return *form->Menu(); }
    QWidget* Container() { return form->findChild<QWidget*>("MenuContainer"); }
    // The text colour as 0xAARRGGBB. The menu shows its highlight only through this colour:
    // 0xFFFFFFFF for the highlighted row, 0xFFD5D5D5 for a row at rest.
    static uint32_t Colour(QLabel* l) { return l->palette().color(QPalette::WindowText).rgba(); }
    // Collects every white item instead of stopping at the first, so comparing with a list of one
    // name also proves that the previous row has lost its highlight.
    QStringList Highlighted() {
        QStringList names;
        for (QLabel* l : Menu().Items())
            if (Colour(l) == 0xFFFFFFFFu) names << l->objectName();
        return names;
    }
    // Deleted with its contents when the fixture goes, so the saved pictures need no cleaning up.
    QTemporaryDir files;
};

TEST_F(KeysWindowTest, MenuHoldsTwentyOneItemsAndTheArrowsMoveWithWrapAround) {
    ASSERT_NE(Container(), nullptr);
    EXPECT_FALSE(Container()->isVisible());
    form->Bar().menuButton->click();
    ASSERT_TRUE(Container()->isVisible());
    EXPECT_EQ(Container()->geometry().topLeft(), QPoint(14, 90));
    // 768 high: the room below the menu is 768 - 90 - 10.
    EXPECT_EQ(Container()->height(), 668);
    const auto& items = Menu().Items();
    ASSERT_EQ(items.size(), 21u);
    EXPECT_EQ(items.front()->objectName(), "OpenMI");
    EXPECT_EQ(items[16]->objectName(), "LanguageMI");
    EXPECT_EQ(items.back()->objectName(), "AdvancedMI");
    // The caption label must not be among the items, or the arrows would stop on a row that runs
    // nothing.
    for (QLabel* l : items) EXPECT_NE(l->objectName(), "FileLabel");
    // Opening with the button highlights nothing, which is why the first Down lands on the first
    // item and not on the second.
    EXPECT_TRUE(Highlighted().isEmpty());
    Press(Qt::Key_Down);
    EXPECT_EQ(Highlighted(), QStringList{"OpenMI"});
    EXPECT_EQ(Colour(items[1]), 0xFFD5D5D5u);
    // Up from the first item wraps to the last, and the Down after it wraps back to the first.
    Press(Qt::Key_Up);
    EXPECT_EQ(Highlighted(), QStringList{"AdvancedMI"});
    Press(Qt::Key_Down);
    EXPECT_EQ(Highlighted(), QStringList{"OpenMI"});
    Press(Qt::Key_Down);
    // Esc closes; F10 reopens with the highlight remembered.
    Press(Qt::Key_Escape);
    EXPECT_FALSE(Container()->isVisible());
    // Closing takes the white off the labels but keeps the position. Down had just moved from
    // OpenMI to SaveMI, and that is where F10 resumes.
    EXPECT_TRUE(Highlighted().isEmpty());
    Press(Qt::Key_F10);
    ASSERT_TRUE(Container()->isVisible());
    EXPECT_EQ(Highlighted(), QStringList{"SaveMI"});
    Press(Qt::Key_F10);
    EXPECT_FALSE(Container()->isVisible());
    // A taller window keeps the whole menu: its last row at 723, 22 high, 20 below.
    form->resize(1080, 1000);
    form->Bar().menuButton->click();
    // The room is now 1000 - 90 - 10 = 900, more than the 723 + 22 + 20 = 765 the rows need, so
    // the content sets the height and no longer the window.
    EXPECT_EQ(Container()->height(), 765);
}

TEST_F(KeysWindowTest, EnterRunsTheHighlightedItemAndLaterCommandsSaySo) {
    Press(Qt::Key_F10);
    // Enter and Right with nothing highlighted: taken, nothing runs.
    Press(Qt::Key_Return);
    Press(Qt::Key_Right);
    EXPECT_TRUE(Container()->isVisible());
    EXPECT_TRUE(messages.isEmpty());
    // With nothing highlighted the first Down lands on index 0, so twelve of them end on index 11.
    for (int i = 0; i < 12; ++i) Press(Qt::Key_Down);  // Open .. Combine, Batch mode
    EXPECT_EQ(Highlighted(), QStringList{"BatchMI"});
    // Right opens the popup on the Language row; on this row it must neither run the item nor show
    // a message.
    Press(Qt::Key_Right);
    EXPECT_TRUE(messages.isEmpty());
    Press(Qt::Key_Return);
    EXPECT_FALSE(Container()->isVisible());
    EXPECT_TRUE(form->BatchSetup().isVisible());
    // Put away again so that the panel is not in the way of the keys that follow.
    form->BatchSetup().CloseWithoutRunning();
    // The item "Swap Source/Result" from the keyboard.
    OpenPicture();
    QImage other(10, 10, QImage::Format_ARGB32_Premultiplied);
    other.fill(Qt::blue);
    // The shared pointers themselves are kept, so the checks at the end prove that source and
    // result changed places as objects, not merely that equal pixels turned up.
    const SharedPicture shownResult = form->Pictures().result;
    form->Pictures().source = std::make_shared<const QImage>(other);
    const SharedPicture source = form->Pictures().source;
    Press(Qt::Key_F10);  // opens on Batch mode again
    // Two steps up from index 11 lead to index 9.
    Press(Qt::Key_Up);
    Press(Qt::Key_Up);
    EXPECT_EQ(Highlighted(), QStringList{"SwapMI"});
    Press(Qt::Key_Return);
    EXPECT_EQ(form->Pictures().result, source);
    EXPECT_EQ(form->Pictures().source, shownResult);
}

TEST_F(KeysWindowTest, ClickingAnItemRunsItAndOnlySomeItemsCloseTheMenu) {
    OpenPicture();
    form->Bar().menuButton->click();
    // Sends a full left click to the label itself, at a point 5 pixels inside its corner. The
    // release reports no button held, as a real one does.
    auto click = [](QWidget* w) {
        const QPointF at(5, 5);
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(w, &press);
        QCoreApplication::sendEvent(w, &release);
    };
    // "View source image" keeps the menu open; its shortcut text runs it too.
    click(Menu().Item("SplitViewMI"));
    EXPECT_TRUE(form->Workspace().canvas->View().SplitView());
    EXPECT_TRUE(Container()->isVisible());
    // The first click turned the split view on, so a second run through the key label has to turn
    // it off again.
    click(form->findChild<QLabel*>("SplitViewMIKey"));
    EXPECT_FALSE(form->Workspace().canvas->View().SplitView());
    // "Open" hides the menu before the dialog.
    bool menuShownAtDialog = true;
    form->UserPrompts().openFileDialog = [&](const QString&, const QString&) {
        menuShownAtDialog = Container()->isVisible();
        return QString();
    };
    click(Menu().Item("OpenMI"));
    EXPECT_FALSE(menuShownAtDialog);
}

TEST_F(KeysWindowTest, LanguagePopupFromTheKeyboard) {
    Letter('L', Qt::ControlModifier);
    ASSERT_TRUE(Container()->isVisible());
    QWidget* popup = Menu().LanguagePopup();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->isVisible());
    // Beside the Language row (14 + 62 + 259 + 5), moved up to end 5 above the bottom.
    EXPECT_EQ(popup->pos(), QPoint(340, 768 - 365 - 5));
    EXPECT_EQ(Highlighted(), QStringList{"LanguageMI"});
    const auto langs = Menu().LanguageItems();
    ASSERT_EQ(langs.size(), 14u);
    // Opened by the shortcut, the popup already has its first language highlighted, so Enter or
    // the arrows work at once.
    EXPECT_EQ(Colour(langs[0]), 0xFFFFFFFFu);
    // Left leaves the popup for the menu; Right comes back on the first language.
    Press(Qt::Key_Left);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(Container()->isVisible());
    Press(Qt::Key_Right);
    EXPECT_TRUE(popup->isVisible());
    // Up from the first language wraps to the last, index 13. The two Downs then go to 0 and to 1.
    Press(Qt::Key_Up);
    EXPECT_EQ(Colour(langs[13]), 0xFFFFFFFFu);
    Press(Qt::Key_Down);
    Press(Qt::Key_Down);
    EXPECT_EQ(Colour(langs[1]), 0xFFFFFFFFu);
    EXPECT_EQ(Colour(langs[0]), 0xFFD5D5D5u);
    Press(Qt::Key_Return);
    EXPECT_FALSE(Container()->isVisible());
    EXPECT_FALSE(popup->isVisible());
    // Enter on index 1 has to reach both places: the stored setting, which outlasts the window,
    // and the language in use now.
    EXPECT_EQ(GetSetting("language", QString()), "de");
    EXPECT_EQ(GetCurrentLanguage(), "de");
    EXPECT_EQ(Menu().Item("OpenMI")->text(), Translate("Open"));
    // Makes the line above meaningful: if the translation were the English word itself, a menu
    // that was never retranslated would pass too.
    EXPECT_NE(Translate("Open"), "Open");
    // Ctrl+L with the popup shown closes the menu; Alt+Shift+L opens the popup.
    Letter('L', Qt::ControlModifier);
    EXPECT_TRUE(popup->isVisible());
    Letter('L', Qt::ControlModifier);
    EXPECT_FALSE(Container()->isVisible());
    Letter('L', Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_TRUE(popup->isVisible());
    // Esc closes one level at a time: first the popup, leaving the menu open, then the menu.
    Press(Qt::Key_Escape);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(Container()->isVisible());
    Press(Qt::Key_Escape);
    EXPECT_FALSE(Container()->isVisible());
}

TEST_F(KeysWindowTest, PointerLeavingClosesTheMenuUnlessItIsOverThePopup) {
    Letter('L', Qt::ControlModifier);
    QWidget* popup = Menu().LanguagePopup();
    QCursor::setPos(popup->mapToGlobal(QPoint(50, 50)));
    // Some platforms do not let a program move the pointer. The position is read back, and the
    // test is skipped where it did not change, since the menu's decision depends on where the
    // pointer is.
    if (QCursor::pos() != popup->mapToGlobal(QPoint(50, 50))) GTEST_SKIP() << "no pointer position here";
    QEvent leave(QEvent::Leave);
    // The same Leave event is sent twice by hand; only the pointer position differs, so that alone
    // explains the different outcomes.
    QCoreApplication::sendEvent(Container(), &leave);
    EXPECT_TRUE(Container()->isVisible());
    // The menu container begins at y = 90, so a point at y = 60 in the form is above it and also
    // outside the popup.
    QCursor::setPos(form->mapToGlobal(QPoint(900, 60)));
    QCoreApplication::sendEvent(Container(), &leave);
    EXPECT_FALSE(Container()->isVisible());
    EXPECT_FALSE(popup->isVisible());
    // Reopened by the button: the highlight of the last keyboard close, none here.
    form->Bar().menuButton->click();
    EXPECT_TRUE(Highlighted().isEmpty());
}

// One long sequence in which the blocks build on each other: the pasted picture is the one that is
// turned, and the resets of messages and callbacks mark where a new count begins. Moving a block
// can change the sizes or counts expected further down.
TEST_F(KeysWindowTest, EveryShortcutReachesItsCommand) {
    // Without a picture first.
    Letter('E');
    EXPECT_EQ(messages.value(0), "no image loaded");
    messages.clear();
    OpenPicture();
    auto& view = form->Workspace().canvas->View();

    int opens = 0;
    form->UserPrompts().openFileDialog = [&](const QString&, const QString&) {
        ++opens;
        return QString();
    };
    Letter('O', Qt::ControlModifier);
    EXPECT_EQ(opens, 1);

    int modals = 0;
    // Answers every modal dialog with Rejected, so nothing blocks the test and nothing is saved.
    // It stays in force until it is replaced near the end.
    form->UserPrompts().runModal = [&](QDialog&) {
        ++modals;
        return int(QDialog::Rejected);
    };
    Letter('S', Qt::ControlModifier);
    EXPECT_EQ(modals, 1);  // the format chooser of the save

    Letter('S');
    EXPECT_TRUE(view.SplitView());
    Letter('S');
    EXPECT_FALSE(view.SplitView());

    Letter('C', Qt::ControlModifier);
    // The size of the picture opened above, which shows that the copy took the result and not the
    // view.
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(64, 48));
    QImage pasted(10, 7, QImage::Format_RGB32);
    pasted.fill(Qt::green);
    QGuiApplication::clipboard()->setImage(pasted);
    Letter('V', Qt::ControlModifier);
    // The pasted picture arrives through the pool, so the result is not read before the pool is
    // idle.
    ASSERT_TRUE(ServeUntilPoolIdle());
    EXPECT_EQ(form->Pictures().result->size(), QSize(10, 7));

    Letter('R');
    // A turn ends in the background; turnPending falls when it is done. The picture is 10 x 7 on
    // purpose, not square: a quarter turn shows as 7 x 10, and the turn back as 10 x 7.
    ASSERT_TRUE(ServeUntil([&] { return !form->Geometry().turnPending; }));
    EXPECT_EQ(form->Pictures().result->size(), QSize(7, 10));
    Letter('L');
    ASSERT_TRUE(ServeUntil([&] { return !form->Geometry().turnPending; }));
    EXPECT_EQ(form->Pictures().result->size(), QSize(10, 7));
    ASSERT_TRUE(ServeUntilPoolIdle());

    Letter('R', Qt::ControlModifier);
    EXPECT_TRUE(form->SidePanels().IsOpen());
    // Closed here so that the open panel cannot influence the keys below.
    form->SidePanels().Close();

    Letter('F');
    ASSERT_NE(form->FineRotation().rotateWindow, nullptr);
    EXPECT_TRUE(form->FineRotation().rotateWindow->isVisible());
    // Leaves the rotation without applying it, so the picture keeps its size and the following
    // keys meet the plain canvas.
    form->FineRotation().Cancel();
    ASSERT_TRUE(ServeUntilPoolIdle());

    // Zoom: "+" in, Ctrl+0 back to 100 %, "-" and "6" out, keypad "+" in.
    Press(Qt::Key_Plus, Qt::ShiftModifier, "+");
    EXPECT_GT(view.FZoomFactor, 1.0);
    Press(Qt::Key_0, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view.FZoomFactor, 1.0);
    Press(Qt::Key_Minus, Qt::NoModifier, "-");
    // Each zoom is kept as the mark for the next key: "6" has to go below what "-" reached, and
    // the keypad "+" above what "6" reached.
    const double out1 = view.FZoomFactor;
    EXPECT_LT(out1, 1.0);
    Press(Qt::Key_6, Qt::NoModifier, "6");
    const double out2 = view.FZoomFactor;
    EXPECT_LT(out2, out1);
    Press(Qt::Key_Plus, Qt::KeypadModifier, "+");
    EXPECT_GT(view.FZoomFactor, out2);
    // Home puts the picture back in the middle of the view.
    view.PanBy(QPointF(37, 21));
    Press(Qt::Key_Home);
    const QPointF middle = view.ViewportPos() + QPointF(view.ViewportSize().width(), view.ViewportSize().height()) / 2;
    // Half a pixel of rounding is allowed, because an odd difference between view and picture
    // cannot be split into two equal whole margins.
    EXPECT_NEAR(view.ImageScreenRect().center().x(), middle.x(), 0.51);
    EXPECT_NEAR(view.ImageScreenRect().center().y(), middle.y(), 0.51);
    // Ctrl+F fits: the same zoom as fitting by hand.
    view.CalculateBestFitAndCenter();
    const double fit = view.FZoomFactor;
    // Returns to 100 % so that the zoom compared below comes from Ctrl+F and not from the fit made
    // by hand.
    Press(Qt::Key_0, Qt::ControlModifier);
    Letter('F', Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view.FZoomFactor, fit);

    // F12 swaps source and result.
    QImage other(5, 5, QImage::Format_ARGB32_Premultiplied);
    other.fill(Qt::blue);
    form->Pictures().source = std::make_shared<const QImage>(other);
    const SharedPicture source = form->Pictures().source, result = form->Pictures().result;
    Press(Qt::Key_F12);
    EXPECT_EQ(form->Pictures().result, source);
    EXPECT_EQ(form->Pictures().source, result);

    int colourQuestions = 0;
    // Returns false, as a declined question does, so only the asking is counted.
    form->QuickCommands().askCanvasColour = [&](uint32_t&) {
        ++colourQuestions;
        return false;
    };
    // The blank canvas waits for the view's background copies.
    ASSERT_TRUE(ServeUntil([&] { return !form->Host().IsBackgroundWorkRunning(); }, 60000));
    Letter('N', Qt::ControlModifier);
    EXPECT_EQ(colourQuestions, 1);

    Letter('W', Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(form->Selection().selectedEffectNumber, 612);
    Letter('I', Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(form->Selection().selectedEffectNumber, 613);

    QUrl opened;
    form->UserPrompts().openUrl = [&](const QUrl& u) {
        opened = u;
        return true;
    };
    Press(Qt::Key_F2);
    EXPECT_EQ(opened, QUrl("https://tintoramique.example/"));

    std::vector<bool> checks;
    form->UpdateCheck().startCheck = [&](bool manual) { checks.push_back(manual); };
    Letter('U');
    // Comparing the whole list checks two things: exactly one check was started, and it was marked
    // as manual.
    EXPECT_EQ(checks, std::vector<bool>{true});

    // Ctrl+P opens the print window over the picture; again, it closes it.
    Letter('P', Qt::ControlModifier);
    EXPECT_TRUE(form->Printing().isVisibleTo(form.get()));
    Letter('P', Qt::ControlModifier);
    EXPECT_FALSE(form->Printing().isVisibleTo(form.get()));

    const bool light = IsLightTheme();
    Letter('M');
    EXPECT_EQ(IsLightTheme(), !light);
    // After the switch IsLightTheme() equals !light, so this says that the moon button is shown in
    // the light theme and hidden in the dark one.
    EXPECT_EQ(form->Title().moonButton->isVisibleTo(form.get()), !light);
    // The second M restores the theme. IsLightTheme is not tied to this form, so a theme left
    // switched could reach later tests.
    Letter('M');
    EXPECT_EQ(IsLightTheme(), light);

    int resets = 0;
    // The reset reports its end by a signal, which may come after the key has been handled, hence
    // the counter and the wait on it.
    QObject::connect(form.get(), &MainWindow::FullResetDone, [&] { ++resets; });
    Letter('N', Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(ServeUntil([&] { return resets == 1; }));
    ASSERT_TRUE(ServeUntilPoolIdle());

    // The batch key opens the batch panel.
    messages.clear();
    Letter('B', Qt::ControlModifier);
    EXPECT_TRUE(form->BatchSetup().isVisible());
    form->BatchSetup().CloseWithoutRunning();
    // Both keys of the script editor show it over a picture.
    for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::ControlModifier),
                                                  Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)}) {
        // Hidden before each key, so that the editor being visible is the work of that key and not
        // of the round before.
        form->ScriptEditor().hide();
        Letter(modifiers & Qt::ShiftModifier ? 'S' : 'E', modifiers);
        // The expectation is taken from the current state: the editor shows exactly when there is
        // a result picture.
        EXPECT_EQ(form->ScriptEditor().isVisible(), form->Pictures().result != nullptr);
    }
    form->ScriptEditor().hide();
    EXPECT_TRUE(messages.isEmpty());

    // The donation box: C shows it, Esc closes it; Enter on it opens the donation page.
    messages.clear();
    QList<QUrl> pages;
    form->UserPrompts().openUrl = [&](const QUrl& url) {
        pages.push_back(url);
        return true;
    };
    Letter('C');
    EXPECT_TRUE(form->Donation().isVisible());
    Press(Qt::Key_Escape);
    EXPECT_FALSE(form->Donation().isVisible());
    Letter('C');
    Press(Qt::Key_Return);
    EXPECT_FALSE(form->Donation().isVisible());
    // Exactly one page in total, so the Esc that closed the box the first time opened none.
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].path().endsWith(QLatin1String("/donate")));

    // F1 opens the help pages; A opens the advanced settings dialog.
    pages.clear();
    Press(Qt::Key_F1);
    EXPECT_EQ(pages.size(), 1);
    QStringList dialogs;
    // Replaces the earlier callback and notes the class of each dialog, so that A can be seen to
    // open exactly one.
    form->UserPrompts().runModal = [&](QDialog& d) {
        dialogs.push_back(d.metaObject()->className());
        return int(QDialog::Rejected);
    };
    Letter('A');
    EXPECT_EQ(dialogs.size(), 1);
    EXPECT_TRUE(messages.isEmpty());
}

// The text window's number box keeps A and Ctrl+A (select all) for itself.
TEST_F(KeysWindowTest, TheTextWindowsSizeBoxKeepsAAndCtrlA) {
    OpenPicture();
    form->Text().Toggle();
    ASSERT_TRUE(form->Text().IsOpen());
    form->Text().textWindow->fontSizeBox->setFocus();
    QCoreApplication::processEvents();
    // The test means something only with the focus in the box; elsewhere A would count as the
    // shortcut for the advanced settings.
    ASSERT_EQ(QApplication::focusWidget(), form->Text().textWindow->fontSizeBox);
    QStringList dialogs;
    // Would record the advanced settings dialog if A got past the box; the list has to stay empty.
    form->UserPrompts().runModal = [&](QDialog& d) {
        dialogs.push_back(d.metaObject()->className());
        return int(QDialog::Rejected);
    };
    Letter('A', Qt::ControlModifier);
    Letter('A');
    EXPECT_TRUE(dialogs.isEmpty());
    EXPECT_TRUE(form->Text().IsOpen());
}

TEST_F(KeysWindowTest, LanguageListsExportWithCtrlShiftL) {
    // The folder lies beside the program and not in the temporary directory, and its mere
    // existence decides whether the export writes anything. That is why the test removes it at
    // both ends.
    const QString folder = QCoreApplication::applicationDirPath() + "/Languages";
    QDir(folder).removeRecursively();  // left over from an interrupted run
    Letter('L', Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(messages.isEmpty());  // no folder: nothing written, nothing shown
    EXPECT_FALSE(Container()->isVisible());
    ASSERT_TRUE(QDir().mkpath(folder));
    Letter('L', Qt::ControlModifier | Qt::ShiftModifier);
    // The count in the message is compared with the files really written, and both match the 14
    // entries of the language popup.
    EXPECT_EQ(messages.value(0), "All 14 language files exported to:\n" + folder);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 14);
    QDir(folder).removeRecursively();
}

TEST_F(KeysWindowTest, AFocusedEditKeepsItsLettersButNotTheCommandKeys) {
    OpenPicture();
    // Belongs to the plate as its parent, which deletes it with the form.
    auto* edit = new QLineEdit(form->Frame().plate);
    edit->setGeometry(600, 10, 100, 20);
    edit->show();
    edit->setFocus();
    // Without the focus in the edit the letters below would run their commands, and the test would
    // check nothing about edits.
    ASSERT_EQ(QApplication::focusWidget(), edit);
    Letter('S');
    Letter('L');
    // "=" is also a zoom key. Without Ctrl it has to end up as text, so the zoom below stays at
    // 1.0; with Ctrl the same key zooms in although the edit still has the focus.
    Press(Qt::Key_Equal, Qt::NoModifier, "=");
    EXPECT_EQ(edit->text(), "sl=");
    EXPECT_FALSE(form->Workspace().canvas->View().SplitView());
    EXPECT_FALSE(form->Geometry().turnPending);
    EXPECT_DOUBLE_EQ(form->Workspace().canvas->View().FZoomFactor, 1.0);
    Press(Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_GT(form->Workspace().canvas->View().FZoomFactor, 1.0);
    int opens = 0;
    form->UserPrompts().openFileDialog = [&](const QString&, const QString&) {
        ++opens;
        return QString();
    };
    Letter('O', Qt::ControlModifier);
    EXPECT_EQ(opens, 1);
    // Neither Ctrl combination may leave a character behind in the edit.
    EXPECT_EQ(edit->text(), "sl=");
}

TEST_F(KeysWindowTest, EnterAppliesAndEscLeavesTheCrop) {
    OpenPicture();
    form->Cropping().Toggle();
    ASSERT_TRUE(form->Cropping().Tool().IsOpen());
    Press(Qt::Key_Escape);
    EXPECT_FALSE(form->Cropping().Tool().IsOpen());
    EXPECT_TRUE(form->Runs().cancel.load());  // Esc with nothing running sets the cancel flag
    // Opened a second time, because Esc has just closed the tool and Enter needs an open one.
    form->Cropping().Toggle();
    const CanvasView& view = form->Workspace().canvas->View();
    const double z = view.FZoomFactor;
    const QPointF origin = view.ImageOrigin();
    // The selection is given in view coordinates: picture origin plus picture pixels times zoom.
    // Picture pixels 10 to 30 across and 10 to 26 down are meant; at a zoom of 2 the rectangle
    // would be 40 x 32 on screen and still cut out 20 x 16.
    form->Cropping().Tool().SetSelection(QRectF(origin.x() + 10 * z, origin.y() + 10 * z, 20 * z, 16 * z));
    Press(Qt::Key_Return);
    EXPECT_FALSE(form->Cropping().Tool().IsOpen());
    EXPECT_EQ(form->Pictures().result->size(), QSize(20, 16));
}

TEST_F(KeysWindowTest, EscDuringAnEffectPausesItAndShowsThePauseDialog) {
    // Installed before the effect is chosen and applied, so that any run of 103 already uses the
    // endless body.
    SetTestEffectProc(103, EndlessEffect);
    form->Chooser().Select(103);
    OpenPicture();
    int shown = 0;
    bool pausedWhileShown = false;
    // Takes the place of the modal dialog. It reads the pause state while the dialog would be up,
    // the only moment at which it can be checked, and then answers Abort so that the effect ends.
    form->EffectRuns().runPauseDialog = [&](PauseDialog*) {
        ++shown;
        pausedWhileShown = EffectsPaused();
        return int(PauseDialog::Abort);
    };
    form->EffectRuns().Apply();
    // Apply returns before the effect has necessarily begun. Esc has to arrive while the effect
    // code is running, so the test waits for its flag.
    ASSERT_TRUE(ServeUntil([] { return g_inside.load(); }));
    ASSERT_TRUE(form->Runs().IsEffectRunning());
    Letter('R', Qt::ControlModifier);  // no resizing while an effect runs
    EXPECT_FALSE(form->SidePanels().IsOpen());
    Press(Qt::Key_Escape);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(pausedWhileShown);
    // Waits for the workers as well as for the run state: a worker could still be inside
    // EndlessEffect when the next part begins or when TearDown removes the procedure.
    ASSERT_TRUE(ServeUntil([&] { return !form->Runs().IsEffectRunning() && ActiveEffectWorkers() == 0; }));
    // During a batch Esc only raises the cancel flag.
    form->Runs().batchRunning = true;
    form->Runs().currentEffectNumber = 103;
    form->Runs().cancel = false;
    Press(Qt::Key_Escape);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(form->Runs().cancel.load());
    // Set back before the form is torn down, so that it does not take itself for busy with a
    // batch.
    form->Runs().currentEffectNumber = -1;
    form->Runs().batchRunning = false;
}

TEST_F(KeysWindowTest, QuitClosesTheWindow) {
    Letter('Q', Qt::ControlModifier);
    // Only the visibility is asked; the form object has to outlive its closing, as the fixture
    // still uses it.
    EXPECT_FALSE(form->isVisible());
}

TEST_F(KeysWindowTest, TheManualBrushTextureAndFrameOpenTheirPanelsWithAPicture) {
    // The manual brush, the texture and the frame rows open their panels with a
    // picture and say nothing without one.
    const auto clickRow = [&](LeftPanel::Tool tool) {
        QWidget* row = form->Left().ToolRow(tool);
        const QPointF centre(row->width() / 2.0, row->height() / 2.0);
        QMouseEvent release(QEvent::MouseButtonRelease, centre, row->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(row, &release);
    };
    // The round without a picture comes first; once one is open, the empty state is gone.
    for (bool picture : {false, true}) {
        if (picture) ASSERT_TRUE(OpenFilledPicture(40, 30, Qt::red));
        messages.clear();
        form->Left().manualBrushButton->click();
        // The manual brush needs two things: a picture and a selected effect, where -1 means none.
        // The texture and frame rows below need only the picture.
        EXPECT_EQ(form->ManualBrush().IsOpen(), picture && form->Selection().selectedEffectNumber != -1) << picture;
        form->ManualBrush().Close();
        for (LeftPanel::Tool tool : {LeftPanel::Texture, LeftPanel::Frame}) {
            clickRow(tool);
            EXPECT_EQ(form->SidePanels().IsOpen(), picture) << picture << " tool " << int(tool);
            QWidget* panel = form->SidePanels().Panel();
            if (picture) {
                ASSERT_NE(panel, nullptr);
                EXPECT_EQ(panel->objectName(), tool == LeftPanel::Texture ? "texturePanel" : "framePanel");
            }
            // Closed after every click, so that an open panel in the next round can only come from
            // its own row.
            form->SidePanels().Close();
        }
        EXPECT_TRUE(messages.isEmpty()) << picture;
    }
    // The built tools say nothing of the kind.
    messages.clear();
    clickRow(LeftPanel::Crop);
    form->Cropping().Cancel();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
}

TEST_F(KeysWindowTest, TabWalksTheRegionsInReadingOrderAndShowsTheRing) {
    // Starts from no focus at all, the case in which Tab has to begin at the first stop, the menu
    // button.
    if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    Press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), form->Bar().menuButton);
    RoundedRect* ring = form->Focus().Ring();
    EXPECT_TRUE(ring->isVisible());
    EXPECT_EQ(ring->parentWidget(), form->Bar().menuButton->parentWidget());
    // Two pixels wider on every side: a button of 40 x 30 would get a ring of 44 x 34. The ring
    // has the same parent as the button, so both rectangles are in the same coordinates.
    EXPECT_EQ(ring->geometry(), form->Bar().menuButton->geometry().adjusted(-2, -2, 2, 2));

    const std::vector<QWidget*> stops = form->Focus().TabStops(form.get());
    // Gives the position of a widget among the stops, or n when it is not one of them; the checks
    // below use n as "is no stop".
    auto at = [&](const QWidget* w) { return int(std::find(stops.begin(), stops.end(), w) - stops.begin()); };
    const int n = int(stops.size());
    const int menuButton = at(form->Bar().menuButton);
    ASSERT_LT(menuButton, n);
    // The main bar left to right, then the left panel top to bottom, then the right panel.
    std::vector<QWidget*> expected = {form->Bar().menuButton};
    for (const char* b : {"openButton", "saveButton", "copyButton", "coffeeButton"})
        expected.push_back(form->findChild<QWidget*>(b));
    for (const char* r : {"cropRow", "resizeRow", "frameRow", "category1Pill", "category6Pill"})
        expected.push_back(form->findChild<QWidget*>(r));
    expected.push_back(form->Left().manualBrushButton);
    for (QSlider* s : form->ParamPanel().sliders) expected.push_back(s);
    expected.push_back(form->ParamPanel().applyButton);
    int last = -1;
    for (QWidget* w : expected) {
        ASSERT_NE(w, nullptr);
        const int i = at(w);
        ASSERT_LT(i, n) << w->objectName().toStdString() << " is no stop";
        EXPECT_GT(i, last) << w->objectName().toStdString();
        last = i;
    }
    // Never stops: the category icons (skip tag), the captions lying on their pills.
    for (QWidget* w : {static_cast<QWidget*>(form->Categories().buttons[0]),
                       form->findChild<QWidget*>("category1Caption"), form->findChild<QWidget*>("cropLabel")})
        EXPECT_EQ(at(w), n) << w->objectName().toStdString();

    // Tab after Tab visits them in this order, wrapping around; the ring follows.
    for (int k = 1; k <= n; ++k) {
        Press(Qt::Key_Tab);
        QWidget* f = QApplication::focusWidget();
        ASSERT_EQ(f, stops[size_t((menuButton + k) % n)]) << k;
        EXPECT_TRUE(ring->isVisible());
        // The ring moves to the parent of the focused widget each time, or its position would be
        // measured in the wrong coordinates.
        EXPECT_EQ(ring->parentWidget(), f->parentWidget());
    }
    ASSERT_EQ(QApplication::focusWidget(), form->Bar().menuButton);
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    // Adding n before taking 1 away keeps the index from going negative: with the menu button at 0
    // the step back leads to n - 1, the last stop.
    EXPECT_EQ(QApplication::focusWidget(), stops[size_t((menuButton + n - 1) % n)]);

    // A focus given by the pointer shows no ring.
    form->ParamPanel().applyButton->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(ring->isVisible());

    // Enter on a category pill opens it and hands the keys to its list; the ring
    // marks the pill.
    form->findChild<QWidget*>("category1Pill")->setFocus(Qt::OtherFocusReason);
    Press(Qt::Key_Tab, Qt::ShiftModifier);  // to the stop before it ...
    Press(Qt::Key_Tab);                      // ... and back with the ring
    // The ring appears for focus moved by the Tab keys, so the detour over the neighbouring stop
    // is what makes it visible here.
    ASSERT_EQ(QApplication::focusWidget(), form->Categories().pills[0]);
    ASSERT_TRUE(ring->isVisible());
    Press(Qt::Key_Return);
    EXPECT_TRUE(form->Categories().open[0]);
    // The focus is now in the list while the ring stays on the pill, so ring and focus widget may
    // differ after this key.
    EXPECT_EQ(QApplication::focusWidget(), form->Categories().lists[0]);
    EXPECT_EQ(form->Categories().lists[0]->currentRow(), 0);
    EXPECT_TRUE(ring->isVisible());
    // On a pill the ring has exactly the pill's rectangle, without the margin of two pixels used
    // around the button.
    EXPECT_EQ(ring->geometry(), form->Categories().pills[0]->geometry());
    // Enter in the list picks its item.
    form->Categories().lists[0]->setCurrentRow(2);
    Press(Qt::Key_Return);
    // Row 2 of the first category stands for effect 102, so Enter took the current row and not the
    // first one.
    EXPECT_EQ(form->Selection().selectedEffectNumber, 102);
    // Esc takes the ring away.
    Press(Qt::Key_Escape);
    EXPECT_FALSE(ring->isVisible());
}

} // namespace
} // namespace tq
