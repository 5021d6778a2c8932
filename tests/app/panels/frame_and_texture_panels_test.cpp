// The frame and texture panels on the real main window: when they open, the backdrop,
// Enter, Esc and the arrows, floating tools stepping aside, the remembered choices and
// custom files, applying a frame (both pictures, one history state, refused during an
// effect, a close deferred until it lands) and applying a texture.
#include "main_window_test_support.h"

#include "app/panels/floating_tool.h"
#include "app/panels/frame_application.h"
#include "app/panels/frame_panel.h"
#include "app/panels/panel_gallery_view.h"
#include "app/panels/texture_panel.h"
#include "core/picture_repository.h"
#include "engine/effect_host.h"
#include "engine/picture_decoding.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QLineEdit>
#include <QThread>

#include <atomic>

// The platform's key entry (what a key press of the windowing system goes through).
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text = QString(), bool autorep = false, ushort count = 1);

namespace tq::testing {
namespace {

// A frame 60 x 60 of opaque red with a transparent hole [10, 50) x [15, 45).
QImage HoleFrame() {
    QImage f(60, 60, QImage::Format_ARGB32);
    f.fill(QColor(200, 0, 0));
    // The loops clear 40 x 30 pixels to alpha zero. That leaves borders of 10 left and right and
    // 15 above and below, so a test that swapped the axes would get a different size, and the
    // middle (30, 30) lies inside the opening.
    for (int y = 15; y < 45; ++y)
        for (int x = 10; x < 50; ++x) f.setPixel(x, y, 0);
    return f;
}

// Stands in for a floating tool. The panel host sees it through IsShown, StepAside and ComeBack,
// and the two counters let a test tell one call from several, which the shown flag alone would
// hide.
class StubTool : public FloatingTool {
public:
    bool IsShown() const override { return shown; }
    void StepAside() override {
        shown = false;
        ++asides;
    }
    void ComeBack() override {
        shown = true;
        ++returns;
    }
    bool shown = true;
    int asides = 0, returns = 0;
};

// Fixture for tests on a shown, active main window with the built-in frames and textures loaded.
// Tests drive it through key events, button clicks or direct calls, and serve the event loop by
// hand before they check what was queued.
class PanelsWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The built-in frames and textures.
        CreateRepository();
        form->resize(1280, 860);
        ShowSettled();
        // Key presses go to the window that has the focus, so it is activated here and the
        // activation is served before a test sends its first key.
        form->activateWindow();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        // The hooks set in the tests hold references to local variables of the test body, so the
        // hook is taken out before anything else is torn down. The pool is then served until idle,
        // while the window that the jobs report to still exists.
        FrameApplication::SetJobHookForTesting({});
        ServeUntilPoolIdle();
        MainWindowTest::TearDown();
    }
    void OpenPicture() {
        ASSERT_TRUE(OpenFilledPicture(64, 48, QColor(20, 120, 220)));
        // Stopped so that a delayed preview cannot start in the middle of a test. The panels
        // refuse to open while an effect runs, and a late preview would also disturb the checks on
        // the running state.
        form->EffectRuns().previewTimer->stop();
        ASSERT_TRUE(ServeUntilPoolIdle());
    }
    void Press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Press and release both go through the platform entry to the window, not to a chosen
        // widget, so the test also covers which widget or shortcut gets the key. The event loop is
        // served afterwards for whatever the key queued.
        qt_handleKeyEvent(form->windowHandle(), QEvent::KeyPress, key, mods);
        qt_handleKeyEvent(form->windowHandle(), QEvent::KeyRelease, key, mods);
        QCoreApplication::processEvents();
    }
    // Serves the event loop until the host's queued close has run.
    void Settle() {
        // Several rounds, because an event served in one round can queue another. The number is
        // fixed and does not wait for worker threads; tests with a background job first wait for
        // it with ServeUntil and call this afterwards.
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    }
    int HistoryCount() {
        // Flush comes before Count, so that the number is not read while a state is still pending.
        form->Pictures().history->Flush();
        return form->Pictures().history->Count();
    }
    QString WriteFile(const QString& name, const QImage& picture) {
        const QString path = pictureDir.filePath(name);
        // Written as PNG whatever suffix the name has. PNG is lossless and keeps the alpha
        // channel, so the hole of a test frame survives the round trip.
        EXPECT_TRUE(picture.save(path, "PNG"));
        return path;
    }
    QString WriteBytes(const QString& name, const QByteArray& bytes) {
        const QString path = pictureDir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The file object closes when it goes out of scope, so the bytes are on disk before a
        // caller hands the path to a panel.
        f.write(bytes);
        return path;
    }
};

TEST_F(PanelsWindowTest, OpenersRefuseSilentlyAndOnlyOnePanelOpensAtOnce) {
    // No picture: nothing opens, nothing is said.
    EXPECT_EQ(form->Commands().AddFrame(), nullptr);
    EXPECT_EQ(form->Commands().AddTexture(), nullptr);
    EXPECT_FALSE(form->SidePanels().IsOpen());
    OpenPicture();
    // An effect running: refused.
    form->Runs().currentEffectNumber = 103;
    EXPECT_EQ(form->Commands().AddFrame(), nullptr);
    EXPECT_EQ(form->Commands().AddTexture(), nullptr);
    // -1 is the value for no running effect. Without putting it back, the opener below would be
    // refused for the wrong reason.
    form->Runs().currentEffectNumber = -1;
    // One panel at a time.
    FramePanel* frame = form->Commands().AddFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(form->Commands().AddTexture(), nullptr);
    EXPECT_EQ(form->Commands().AddFrame(), nullptr);
    EXPECT_EQ(form->SidePanels().Panel(), frame);
    EXPECT_TRUE(messages.isEmpty());
    // Centred over the window.
    EXPECT_NEAR(frame->geometry().center().x(), form->width() / 2, 1);
    // QRect::center rounds to whole pixels, so a difference of one is allowed. At a window height
    // of 860 the middle is 430.
    EXPECT_NEAR(frame->geometry().center().y(), form->height() / 2, 1);
}

TEST_F(PanelsWindowTest, ABackdropClickDoesNothingAndEscCancels) {
    OpenPicture();
    FramePanel* panel = form->Commands().AddFrame();
    ASSERT_NE(panel, nullptr);
    // Found by object name, so the name is part of what this test relies on. The events are sent
    // straight to this widget, near its corner and away from the centred panel.
    auto* backdrop = form->SidePanels().Container()->findChild<QWidget*>("overlayBackdrop");
    ASSERT_NE(backdrop, nullptr);
    const QPointF at(10, 10);
    QMouseEvent press(QEvent::MouseButtonPress, at, backdrop->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(backdrop, &press);
    // Both halves of the click are sent, as a handler could act on either. The release has no
    // buttons held any more, hence NoButton as the state beside LeftButton as the cause.
    QMouseEvent release(QEvent::MouseButtonRelease, at, backdrop->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(backdrop, &release);
    Settle();
    EXPECT_TRUE(form->SidePanels().IsOpen());
    // Counted after the click and before Esc, so the comparison below covers the cancel by itself.
    const int states = HistoryCount();
    Press(Qt::Key_Escape);
    Settle();
    EXPECT_FALSE(form->SidePanels().IsOpen());
    EXPECT_EQ(HistoryCount(), states);
    EXPECT_FALSE(form->Runs().IsEffectRunning());
}

TEST_F(PanelsWindowTest, ArrowsMoveTheFrameSelectionWithoutWrapAround) {
    OpenPicture();
    FramePanel* panel = form->Commands().AddFrame();
    ASSERT_NE(panel, nullptr);
    PanelGalleryView& g = *panel->gallery;
    ASSERT_GE(g.Count(), 9);
    ASSERT_EQ(g.Columns(), 3);
    EXPECT_EQ(g.Selected(), 0);  // nothing remembered: the first
    Press(Qt::Key_Left);
    EXPECT_EQ(g.Selected(), 0);
    // With three columns, Down adds 3 and Up takes 3 away: 0 goes to 3, Right to 4, and Up to 1.
    Press(Qt::Key_Down);
    EXPECT_EQ(g.Selected(), 3);
    Press(Qt::Key_Right);
    EXPECT_EQ(g.Selected(), 4);
    Press(Qt::Key_Up);
    EXPECT_EQ(g.Selected(), 1);
    // Twenty steps from tile 1 reach index 21 at most, so this gets to the end of a list of up to
    // 22 tiles. The surplus presses prove that the selection stops at the last tile and does not
    // go back to the first.
    for (int i = 0; i < 20; ++i) Press(Qt::Key_Right);
    EXPECT_EQ(g.Selected(), g.Count() - 1);
    // The last row scrolled into view.
    const QRect last = g.TileRect(g.Count() - 1);
    // TileRect is in the coordinates of the whole scrolled content, so the scroll position is
    // taken off before comparing with the height of the visible part.
    EXPECT_LE(last.bottom() - g.verticalScrollBar()->value(), g.viewport()->height());
    Press(Qt::Key_Escape);
    Settle();
}

TEST_F(PanelsWindowTest, AFloatingToolStepsAsideAndReturns) {
    OpenPicture();
    StubTool tool;
    form->SidePanels().AddFloatingTool(&tool);
    ASSERT_NE(form->Commands().AddTexture(), nullptr);
    EXPECT_FALSE(tool.shown);
    EXPECT_EQ(tool.asides, 1);
    Press(Qt::Key_Escape);
    Settle();
    EXPECT_TRUE(tool.shown);
    EXPECT_EQ(tool.returns, 1);
    // A tool that was not shown stays away.
    tool.shown = false;
    ASSERT_NE(form->Commands().AddTexture(), nullptr);
    Press(Qt::Key_Escape);
    Settle();
    EXPECT_FALSE(tool.shown);
    // The count stays at 1 from the first opening: the host asked IsShown, got false, and left the
    // tool alone. Having not put it aside, it must not bring it back either.
    EXPECT_EQ(tool.asides, 1);
    form->SidePanels().Close();
    Settle();
}

TEST_F(PanelsWindowTest, TheFramePanelReopensAsLeftAfterCancelAndKeepsACustomFrame) {
    OpenPicture();
    // Taken before anything is loaded. Indices start at zero, so this number is also the index
    // that the first custom frame gets.
    const int builtIn = Repository()->FrameList.Count();
    FramePanel* panel = form->Commands().AddFrame();
    ASSERT_NE(panel, nullptr);
    panel->gallery->Select(4, false);
    panel->marginBox->setValue(37);
    panel->SetMarginColour(0xFF000000);
    panel->cancelButton->click();
    Settle();
    ASSERT_FALSE(form->SidePanels().IsOpen());
    panel = form->Commands().AddFrame();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->gallery->Selected(), 4);
    EXPECT_DOUBLE_EQ(panel->MarginSize(), 37);
    EXPECT_EQ(panel->MarginColour(), 0xFF000000u);
    // A damaged file: the message, the list unchanged.
    const QString broken = WriteBytes("broken.png", QByteArray("\x89PNG\r\n\x1a\nbroken", 14));
    // The lambda takes the place of the file dialog and returns the path at once. It holds the
    // path by reference, so the string must live as long as the prompt can be called. The file
    // begins with the eight PNG signature bytes followed by six letters, so it looks like a PNG
    // but holds no picture.
    form->UserPrompts().openFileDialog = [&](const QString&, const QString&) { return broken; };
    panel->loadButton->click();
    EXPECT_EQ(messages, QStringList{"Failed to load image: " + broken});
    EXPECT_EQ(Repository()->FrameList.Count(), builtIn);
    EXPECT_EQ(panel->gallery->Count(), builtIn);
    // A custom frame: added at the end and selected.
    const QString custom = WriteFile("myframe.png", HoleFrame());
    form->UserPrompts().openFileDialog = [&](const QString&, const QString&) { return custom; };
    panel->loadButton->click();
    ASSERT_EQ(panel->gallery->Count(), builtIn + 1);
    EXPECT_EQ(panel->gallery->Selected(), builtIn);
    // The tile name is the file name without folder and suffix.
    EXPECT_EQ(panel->gallery->TileAt(builtIn).name, "myframe");
    Press(Qt::Key_Escape);
    Settle();
    // Still there, and chosen, when the panel opens again.
    panel = form->Commands().AddFrame();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->gallery->Count(), builtIn + 1);
    EXPECT_EQ(panel->gallery->Selected(), builtIn);
    Press(Qt::Key_Escape);
    Settle();
    // The full reset forgets the choices (not the frame, which stays in the list).
    form->Choices().ResetFrameAndTexture();
    panel = form->Commands().AddFrame();
    ASSERT_NE(panel, nullptr);
    // Index 0 and a margin of 150 are the values for nothing remembered. They differ from the
    // custom frame's index and the 37 set above, so a choice that survived the reset would show
    // here.
    EXPECT_EQ(panel->gallery->Selected(), 0);
    EXPECT_DOUBLE_EQ(panel->MarginSize(), 150);
    form->SidePanels().Close();
    Settle();
}

TEST_F(PanelsWindowTest, ApplyFramesBothPicturesAsOneHistoryStateWithTheMarginAsTyped) {
    OpenPicture();
    const int states = HistoryCount();
    FramePanel* panel = form->Commands().AddFrame();
    ASSERT_NE(panel, nullptr);
    const QString custom = WriteFile("hole.png", HoleFrame());
    form->UserPrompts().openFileDialog = [&](const QString&, const QString&) { return custom; };
    panel->loadButton->click();
    // Typed with a point, not yet accepted by the box: used as typed (4.5 rounds to 4).
    panel->marginBox->setFocus();
    // The text goes into the line edit inside the spin box, as typing would put it there, and not
    // through setValue. MarginSize has to give the typed number at this moment, because Enter
    // applies the panel without the box losing the focus first.
    panel->marginBox->findChild<QLineEdit*>()->setText(QStringLiteral("4.5"));
    EXPECT_DOUBLE_EQ(panel->MarginSize(), 4.5);
    panel->SetMarginColour(0xFFFFFFFF);
    // The job is held until the running state was seen.
    std::atomic<bool> release{false};
    // The hook keeps the job waiting until the flag is set. This thread sets the flag after it has
    // looked at the running state, so the hook has to run on another thread, and the flag is
    // atomic because both threads use it.
    FrameApplication::SetJobHookForTesting([&] {
        while (!release) QThread::msleep(1);
    });
    // Enter returns while the job is still held, so the operation number and the worker count
    // below are read during the run and not after it.
    Press(Qt::Key_Return);
    EXPECT_EQ(form->Runs().currentEffectNumber.load(), kAddFrameOperation);
    EXPECT_EQ(form->Runs().backgroundWorkers.load(), 1);
    release = true;
    // The worker has to finish before Settle, since Settle serves a fixed number of rounds and
    // would not wait for it.
    ASSERT_TRUE(ServeUntil([&] { return !form->Runs().IsBackgroundWorkRunning(); }));
    Settle();
    EXPECT_FALSE(form->SidePanels().IsOpen());
    // 64 x 48 with margin 4 in borders 10 | 10 and 15 | 15.
    ASSERT_TRUE(form->Pictures().result);
    // The width is 64 + 2 x 4 + 10 + 10 = 92 and the height 48 + 2 x 4 + 15 + 15 = 86. The source
    // must grow by the same amount, or the two pictures would no longer match in size.
    EXPECT_EQ(form->Pictures().result->size(), QSize(64 + 8 + 20, 48 + 8 + 30));
    EXPECT_EQ(form->Pictures().source->size(), QSize(64 + 8 + 20, 48 + 8 + 30));
    // The picture begins at (14, 19), behind the border and the margin, and keeps its own colour.
    // The next check, at (11, 16), lies in the margin band, columns 10 to 13 and rows 15 to 18,
    // and must be the margin colour.
    EXPECT_EQ(form->Pictures().result->pixel(10 + 4, 15 + 4), QColor(20, 120, 220).rgba());
    EXPECT_EQ(form->Pictures().result->pixel(10 + 1, 15 + 1), 0xFFFFFFFFu);
    EXPECT_EQ(HistoryCount(), states + 1);
    EXPECT_FALSE(form->Runs().IsEffectRunning());
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
}

TEST_F(PanelsWindowTest, AddingAFrameIsRefusedDuringAnEffectAndACloseWaitsForIt) {
    OpenPicture();
    const QImage frame = HoleFrame();
    form->Runs().currentEffectNumber = 103;
    EXPECT_FALSE(form->Commands().Frames().Start(frame, 0, 0xFFFFFFFF));
    // A refused start must leave no trace: a worker counted here without a job behind it would
    // keep the window looking busy.
    EXPECT_EQ(form->Runs().backgroundWorkers.load(), 0);
    form->Runs().currentEffectNumber = -1;
    std::atomic<bool> release{false}, inside{false};
    FrameApplication::SetJobHookForTesting([&] {
        inside = true;
        while (!release) QThread::msleep(1);
    });
    ASSERT_TRUE(form->Commands().Frames().Start(frame, 0, 0xFFFFFFFF));
    // Waiting for the job to enter the hook makes sure that the checks below meet a job that is
    // really running, not one still queued.
    ASSERT_TRUE(ServeUntil([&] { return inside.load(); }));
    EXPECT_TRUE(form->Runs().IsEffectRunning());
    EXPECT_EQ(form->Runs().backgroundWorkers.load(), 1);
    // While it runs another start is refused, and a close is deferred.
    EXPECT_FALSE(form->Commands().Frames().Start(frame, 0, 0xFFFFFFFF));
    // Cleared so that unsaved changes cannot be what holds the window open; the running job is
    // then the one reason left for the close to wait.
    form->Pictures().unsavedChanges = false;
    form->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->Runs().closeRequested);
    release = true;
    // No second close is sent. The request noted in closeRequested has to be carried out once the
    // job has landed.
    EXPECT_TRUE(ServeUntil([&] { return !form->isVisible(); }));
}

TEST_F(PanelsWindowTest, ALandingOntoChangedPicturesIsDropped) {
    OpenPicture();
    std::atomic<bool> release{false}, inside{false};
    FrameApplication::SetJobHookForTesting([&] {
        inside = true;
        while (!release) QThread::msleep(1);
    });
    ASSERT_TRUE(form->Commands().Frames().Start(HoleFrame(), 0, 0xFFFFFFFF));
    ASSERT_TRUE(ServeUntil([&] { return inside.load(); }));
    QImage other(30, 20, QImage::Format_ARGB32_Premultiplied);
    other.fill(Qt::yellow);
    const SharedPicture replaced = MakeImage(other);
    // The result is swapped while the job sits in the hook, so the job finishes with a frame
    // around a picture that is no longer the current one.
    form->Pictures().result = replaced;
    release = true;
    ASSERT_TRUE(ServeUntil([&] { return !form->Runs().IsBackgroundWorkRunning(); }));
    // A landing that went through would leave an 84 x 78 picture here, 64 + 20 by 48 + 30, in
    // place of the 30 x 20 yellow one.
    EXPECT_EQ(form->Pictures().result, replaced);
}

TEST_F(PanelsWindowTest, AFrameWithAClosedCentreSaysSoAndChangesNothing) {
    OpenPicture();
    QImage closed(40, 40, QImage::Format_ARGB32);
    closed.fill(Qt::red);
    const SharedPicture before = form->Pictures().result;
    const int states = HistoryCount();
    // Start still returns true for this frame, which is opaque throughout. The missing opening
    // comes out later as a message, so the test waits for the work to end before it reads the
    // messages.
    ASSERT_TRUE(form->Commands().Frames().Start(closed, 0, 0xFFFFFFFF));
    ASSERT_TRUE(ServeUntil([&] { return !form->Runs().IsBackgroundWorkRunning(); }));
    EXPECT_EQ(messages, QStringList{"Could not apply the frame. The selected frame has no transparent opening at its center."});
    EXPECT_EQ(form->Pictures().result, before);
    EXPECT_EQ(HistoryCount(), states);
}

TEST_F(PanelsWindowTest, TextureApplyIsOneHistoryStateAndFeedsAddTexture) {
    OpenPicture();
    const int states = HistoryCount();
    const SharedPicture before = form->Pictures().result;
    TexturePanel* panel = form->Commands().AddTexture();
    ASSERT_NE(panel, nullptr);
    // Nothing remembered: "Paper".
    ASSERT_GE(panel->gallery->Count(), 6);
    EXPECT_EQ(panel->gallery->TileAt(panel->gallery->Selected()).name, "Paper");
    panel->strengthBox->setValue(80);
    panel->scaleBox->setValue(0.5);
    Press(Qt::Key_Return);
    Settle();
    EXPECT_FALSE(form->SidePanels().IsOpen());
    // The result has to be a new picture, as the handle in before still refers to the old one and
    // is used for the size check below.
    ASSERT_NE(form->Pictures().result, before);
    EXPECT_EQ(form->Pictures().result->size(), before->size());
    EXPECT_EQ(HistoryCount(), states + 1);
    // Effects with their texture switch on add this texture.
    const StoredTexture t = form->Host().Texture();
    // Index 1 is the texture that was selected by default. The list's bitmap is brought to the
    // format of the stored one first, so the comparison is about the pixels and not about how they
    // are stored.
    EXPECT_EQ(t.bitmap, Repository()->TextureList.Bitmap(1)->convertToFormat(t.bitmap.format()));
    EXPECT_DOUBLE_EQ(t.strength, 80);
    EXPECT_FLOAT_EQ(t.scale, 0.5f);
    // Reopened as left.
    panel = form->Commands().AddTexture();
    ASSERT_NE(panel, nullptr);
    EXPECT_DOUBLE_EQ(panel->Strength(), 80);
    EXPECT_DOUBLE_EQ(panel->Scale(), 0.5);
    // Ctrl+wheel scales the texture too, within 0.1..10.
    for (int i = 0; i < 60; ++i) panel->WheelStep(false, true);
    // Sixty steps down from 0.5 are meant to run well past the lower limit, so the value has to
    // stop at exactly 0.1. The zoom of the preview must stop at the same limit.
    EXPECT_DOUBLE_EQ(panel->Scale(), 0.1);
    EXPECT_DOUBLE_EQ(panel->View().zoom, 0.1);
    // A damaged custom texture: the message, the list unchanged.
    const int textures = Repository()->TextureList.Count();
    // The length of 16 is given outright: four marker bytes, eleven characters and the closing
    // zero of the literal. The file starts like a JPEG and then fails to decode.
    const QString broken = WriteBytes("broken.jpg", QByteArray("\xFF\xD8\xFF\xE0 not a jpeg", 16));
    form->UserPrompts().openFileDialog = [&](const QString&, const QString&) { return broken; };
    panel->loadButton->click();
    EXPECT_EQ(messages, QStringList{"Failed to load image: " + broken});
    EXPECT_EQ(Repository()->TextureList.Count(), textures);
    Press(Qt::Key_Escape);
    Settle();
}

TEST_F(PanelsWindowTest, FrameAndTextureFilesLargerThanTheMemorySaySoAndChangeNothing) {
    OpenPicture();
    const QString big = WriteFile("big.png", HoleFrame());
    form->UserPrompts().openFileDialog = [&](const QString&, const QString&) { return big; };
    const int frames = Repository()->FrameList.Count(), textures = Repository()->TextureList.Count();
    // A 60 x 60 picture against 1 kB of memory: over the cap.
    SetAvailableMemoryForTesting(1024);
    // The file itself is sound, so the refusal can come from its size alone: 60 x 60 pixels of
    // four bytes are 14400 bytes, against the 1024 set above.
    FramePanel* frame = form->Commands().AddFrame();
    ASSERT_NE(frame, nullptr);
    const int selected = frame->gallery->Selected();
    frame->loadButton->click();
    EXPECT_EQ(messages, QStringList{"Image too large for available memory: " + big});
    EXPECT_EQ(Repository()->FrameList.Count(), frames);
    EXPECT_EQ(frame->gallery->Selected(), selected);
    Press(Qt::Key_Escape);
    Settle();
    // Cleared so that the texture panel's message is compared by itself; the frame panel's message
    // would otherwise still be in the list.
    messages.clear();
    TexturePanel* texture = form->Commands().AddTexture();
    ASSERT_NE(texture, nullptr);
    texture->loadButton->click();
    EXPECT_EQ(messages, QStringList{"Image too large for available memory: " + big});
    EXPECT_EQ(Repository()->TextureList.Count(), textures);
    // The limit is set through a free function and not on the window, so a new fixture would not
    // undo it. It is lifted before the test ends to keep it out of later tests.
    SetAvailableMemoryForTesting(-1);
    Press(Qt::Key_Escape);
    Settle();
}

TEST_F(PanelsWindowTest, TheBrushstrokesButtonStartsTheStrokeFrameAndCloses) {
    OpenPicture();
    const SharedPicture before = form->Pictures().result;
    FramePanel* panel = form->Commands().AddFrame();
    ASSERT_NE(panel, nullptr);
    panel->marginBox->setValue(12);
    panel->brushstrokesButton->click();
    // The number is read straight after the click, with no event served in between, so the run has
    // to be marked as started before the click handler returns.
    EXPECT_EQ(form->Runs().currentEffectNumber.load(), 900);
    // Painting strokes takes longer than placing a frame, hence the larger limit.
    ASSERT_TRUE(ServeUntil([&] { return !form->Runs().IsBackgroundWorkRunning(); }, 60000));
    Settle();
    EXPECT_FALSE(form->SidePanels().IsOpen());
    ASSERT_TRUE(form->Pictures().result);
    EXPECT_NE(form->Pictures().result, before);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
}

TEST_F(PanelsWindowTest, InTheLightThemeThePanelTakesTheLightPalette) {
    OpenPicture();
    form->ApplyTheme(true);
    FramePanel* panel = form->Commands().AddFrame();
    ASSERT_NE(panel, nullptr);
    // The test rules out one fill colour and does not name the light one, so the light palette can
    // change without breaking it.
    EXPECT_NE(panel->property("fillColor").value<QColor>(), QColor(0x11, 0x18, 0x27));
    form->SidePanels().Close();
    Settle();
    // Put back so that the light theme does not carry over into the tests that follow.
    form->ApplyTheme(false);
}

TEST(SidePanelFit, APanelLargerThanTheClientLessFortyShrinks) {
    EXPECT_EQ(FittedPanelSize(QSize(753, 529), QSize(1280, 860)), QSize(753, 529));
    // The limit is the client size less 40 in both directions: 700 x 500 leaves 660 x 460, and the
    // panel is cut to that.
    EXPECT_EQ(FittedPanelSize(QSize(753, 529), QSize(700, 500)), QSize(660, 460));
    // The boundary case: 793 - 40 = 753 and 569 - 40 = 529, so the panel just fits and keeps its
    // size.
    EXPECT_EQ(FittedPanelSize(QSize(753, 529), QSize(793, 569)), QSize(753, 529));
}

} // namespace
} // namespace tq::testing
