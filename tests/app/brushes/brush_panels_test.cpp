// The brush picker and the brush optimizer on the real main window: loading with Esc,
// the loader's limit in rows of six, no usable tip, the selection with OK and Save PNGs
// (numbering, the overwrite question, a failure), Return and Escape, a close of the
// window while they work; the optimizer's dropped empty tip, its skip and its stamps.
#include "main_window_test_support.h"

#include "app/brushes/brush_optimizer_panel.h"
#include "app/brushes/brush_picker_panel.h"
#include "core/picture_repository.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <cstdlib>

// The platform's key entry (what a key press of the windowing system goes through).
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text = QString(), bool autorep = false, ushort count = 1);

namespace tq::testing {
namespace {

// The panels do their work inside the call that shows them, so whatever should disturb that work
// is queued beforehand, and Settle follows when a test needs the panel's close. Tips are told
// apart by their widths.
class BrushPanelsTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        CreateRepository();
        form->resize(1280, 860);
        ShowSettled();
        // Key presses and the check of the OK button's focus need an active window.
        form->activateWindow();
        QCoreApplication::processEvents();
        ASSERT_TRUE(saveDir.isValid());
    }
    // The keys enter at the window, not at a widget, so focus and shortcuts decide who gets them,
    // as with a real keyboard.
    void Press(int key) {
        qt_handleKeyEvent(form->windowHandle(), QEvent::KeyPress, key, Qt::NoModifier);
        qt_handleKeyEvent(form->windowHandle(), QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::processEvents();
    }
    // `key` pressed on the first pass of the event loop a panel's work allows.
    void PressDuringWork(int key) {
        // A timer of zero fires as soon as the event loop is served, which is inside the panel's
        // call if that call comes next.
        QTimer::singleShot(0, form.get(), [this, key] { Press(key); });
    }
    // Serves the event loop until the host's queued close has run.
    void Settle() {
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    }
    // `count` PNG tips; tip i (from 0) is 10 + i pixels wide, 8 high.
    QStringList WriteTips(int count) {
        QStringList files;
        for (int i = 0; i < count; ++i) {
            QImage tip(10 + i, 8, QImage::Format_ARGB32);
            tip.fill(QColor(0, 0, 0, 255));
            const QString path = pictureDir.filePath(QStringLiteral("tip%1.png").arg(i, 3, 10, QLatin1Char('0')));
            EXPECT_TRUE(tip.save(path, "PNG"));
            files << path;
        }
        return files;
    }
    // The file is closed, and so fully written, when f goes out of scope, before a caller hands
    // the path to the reader.
    QString WriteBytes(const QString& name, const QByteArray& bytes) {
        const QString path = pictureDir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    BrushPickerPanel* Picker(const QStringList& files) {
        return form->Commands().ShowBrushPicker(files, [this](const BrushList& tips) {
            ++pickedCalls;
            picked = tips;  // copied during the call, as the window does
        });
    }
    QTemporaryDir saveDir;
    // The list holds pointers to the tips, so a test can still read their widths after the picker
    // has closed.
    BrushList picked;
    int pickedCalls = 0;
};

// The damaged bytes are passed with their length, since they start with a zero byte at which a
// plain C string would end. Comparing the whole message list also shows that the loader and the
// picker do not both report the same failure.
TEST_F(BrushPanelsTest, FilesWithNoUsableTipSayItOnceAndClose) {
    // A damaged Photoshop file: the picker's own message.
    BrushPickerPanel* picker = Picker({WriteBytes(QStringLiteral("broken.abr"), QByteArray("\x00\x06\x00\x02", 4))});
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Error loading custom brushes")});
    Settle();
    EXPECT_FALSE(form->SidePanels().IsOpen());
    EXPECT_EQ(pickedCalls, 0);
    EXPECT_FALSE(form->Brushes().on309);
    // A pack the reader cannot use: the loader's message only.
    messages.clear();
    ASSERT_NE(Picker({WriteBytes(QStringLiteral("empty.afbrushes"), QByteArray("nothing"))}), nullptr);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral(".afbrushes format not supported"))) << messages[0].toStdString();
    Settle();
    EXPECT_FALSE(form->SidePanels().IsOpen());
    EXPECT_EQ(pickedCalls, 0);
}

// Esc has two meanings: while tips load it ends the loading and keeps what is there, and
// afterwards it closes the picker without handing anything on.
TEST_F(BrushPanelsTest, EscDuringLoadingKeepsTheTipsSoFarAndASecondEscCloses) {
    const QStringList files = WriteTips(8);
    PressDuringWork(Qt::Key_Escape);
    BrushPickerPanel* picker = Picker(files);
    ASSERT_NE(picker, nullptr);
    // Esc came at the first refresh, after the first tip.
    EXPECT_EQ(picker->Model().Count(), 1);
    EXPECT_EQ(picker->cells.size(), 1u);
    EXPECT_TRUE(picker->okButton->isVisible());
    EXPECT_TRUE(picker->okButton->isEnabled());
    EXPECT_EQ(picker->countLabel->text(), QStringLiteral("1 of 1 brushes selected"));
    EXPECT_TRUE(form->SidePanels().IsOpen());
    EXPECT_TRUE(messages.isEmpty());
    // The loading is over by now, so this press reaches the finished picker and cancels it.
    Press(Qt::Key_Escape);
    Settle();
    EXPECT_FALSE(form->SidePanels().IsOpen());
    EXPECT_EQ(pickedCalls, 0);
}

TEST_F(BrushPanelsTest, TwoHundredTipsStopAtOneHundredAndFiftyInRowsOfSix) {
    BrushPickerPanel* picker = Picker(WriteTips(200));
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->cells.size(), 150u);
    // Cells are 100 pixels wide with gaps of 8, starting at x = 48. The sixth cell is at 48 + 5 *
    // 108 = 588, and the seventh starts the next row at y = 108.
    EXPECT_EQ(picker->cells[5]->geometry(), QRect(588, 0, 100, 100));
    EXPECT_EQ(picker->cells[6]->geometry(), QRect(48, 108, 100, 100));
    // Index 149 is row 24, column 5, as 24 * 6 + 5 = 149. The content ends right under that row,
    // with no gap after it.
    EXPECT_EQ(picker->cells[149]->geometry(), QRect(588, 24 * 108, 100, 100));
    EXPECT_EQ(picker->content->height(), 24 * 108 + 100);
    EXPECT_EQ(picker->countLabel->text(), QStringLiteral("150 of 150 brushes selected"));
    // Back at the top once loaded, the OK button focused.
    EXPECT_EQ(picker->scroll->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(picker->okButton->hasFocus());
}

TEST_F(BrushPanelsTest, NoTipCheckedDisablesOkAndSaveAndReturnDoesNothing) {
    BrushPickerPanel* picker = Picker(WriteTips(6));
    ASSERT_NE(picker, nullptr);
    picker->selectNoneButton->click();
    EXPECT_EQ(picker->countLabel->text(), QStringLiteral("0 of 6 brushes selected"));
    EXPECT_FALSE(picker->okButton->isEnabled());
    EXPECT_FALSE(picker->saveButton->isEnabled());
    // An unchecked cell is faded by an opacity effect. Checking it again removes the effect
    // altogether, so the later check expects none instead of one with full opacity.
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(picker->cells[3]->graphicsEffect());
    ASSERT_NE(fade, nullptr);
    EXPECT_DOUBLE_EQ(fade->opacity(), 0.35);
    Press(Qt::Key_Return);
    Settle();
    EXPECT_TRUE(form->SidePanels().IsOpen());
    EXPECT_EQ(pickedCalls, 0);
    // Save PNGs disabled: no folder is asked for.
    bool asked = false;
    form->UserPrompts().chooseFolderDialog = [&](const QString&) {
        asked = true;
        return saveDir.path();
    };
    // A click on a disabled button does nothing, so the method is called directly to show that it
    // refuses by itself when no tip is checked.
    picker->SavePngs();
    EXPECT_FALSE(asked);
    picker->selectAllButton->click();
    EXPECT_EQ(picker->countLabel->text(), QStringLiteral("6 of 6 brushes selected"));
    EXPECT_EQ(picker->cells[3]->graphicsEffect(), nullptr);
    EXPECT_TRUE(picker->okButton->isEnabled());
}

TEST_F(BrushPanelsTest, ReturnHandsOnTheCheckedTipsInOrderAndCloses) {
    BrushPickerPanel* picker = Picker(WriteTips(5));
    ASSERT_NE(picker, nullptr);
    // Tips start out checked, so toggling the first cell takes it out, just as clearing the box
    // does for the third. Indices 1, 3 and 4 remain, with widths 11, 13 and 14.
    picker->ToggleCell(0);
    picker->boxes[2]->setChecked(false);
    EXPECT_EQ(picker->countLabel->text(), QStringLiteral("3 of 5 brushes selected"));
    Press(Qt::Key_Return);
    Settle();
    EXPECT_EQ(pickedCalls, 1);
    ASSERT_EQ(picked.size(), 3u);
    EXPECT_EQ(picked[0]->width(), 11);
    EXPECT_EQ(picked[1]->width(), 13);
    EXPECT_EQ(picked[2]->width(), 14);
    EXPECT_FALSE(form->SidePanels().IsOpen());
}

TEST_F(BrushPanelsTest, SavingTheSecondAndFifthTipsWritesTwoFilesNumberedOneAndTwo) {
    BrushPickerPanel* picker = Picker(WriteTips(6));
    ASSERT_NE(picker, nullptr);
    // With nothing checked, the two toggles below select just indices 1 and 4. The files are
    // numbered by their place among the checked tips, so index 4, 14 pixels wide, becomes
    // brush_002.png.
    picker->selectNoneButton->click();
    picker->ToggleCell(1);
    picker->ToggleCell(4);
    QString title;
    form->UserPrompts().chooseFolderDialog = [&](const QString& t) {
        title = t;
        return saveDir.path();  // no trailing "/"
    };
    picker->saveButton->click();
    EXPECT_EQ(title, QStringLiteral("Select a folder for the PNG files"));
    EXPECT_EQ(messages, QStringList{QStringLiteral("2 brushes saved")});
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(QImage(saveDir.filePath(QStringLiteral("brush_001.png"))).width(), 11);
    EXPECT_EQ(QImage(saveDir.filePath(QStringLiteral("brush_002.png"))).width(), 14);
    EXPECT_FALSE(QFile::exists(saveDir.filePath(QStringLiteral("brush_003.png"))));
    // Saving leaves the picker open; a cancelled folder dialog does nothing.
    EXPECT_TRUE(form->SidePanels().IsOpen());
    messages.clear();
    form->UserPrompts().chooseFolderDialog = [](const QString&) { return QString(); };
    picker->saveButton->click();
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(BrushPanelsTest, ExistingFilesAreReplacedOnlyAfterOneQuestion) {
    BrushPickerPanel* picker = Picker(WriteTips(3));
    ASSERT_NE(picker, nullptr);
    // Two of the three names are taken, yet a single question is expected, and it names the first
    // clash.
    for (const char* name : {"brush_002.png", "brush_003.png"}) {
        QFile old(saveDir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // The folder ends in a slash here and has none in the test above; both forms must lead to the
    // same file names.
    form->UserPrompts().chooseFolderDialog = [&](const QString&) { return saveDir.path() + QLatin1Char('/'); };
    answer = false;
    picker->saveButton->click();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(QStringLiteral("brush_002.png")));
    EXPECT_TRUE(messages.isEmpty());
    // The free name was not written either, so the question comes before the first file and a "no"
    // leaves the folder as it was.
    EXPECT_FALSE(QFile::exists(saveDir.filePath(QStringLiteral("brush_001.png"))));
    QFile kept(saveDir.filePath(QStringLiteral("brush_003.png")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old"));
    // The handle is closed before the second save replaces this file, which some platforms refuse
    // while it is open.
    kept.close();
    questions.clear();
    answer = true;
    picker->saveButton->click();
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(messages, QStringList{QStringLiteral("3 brushes saved")});
    EXPECT_EQ(QImage(saveDir.filePath(QStringLiteral("brush_003.png"))).width(), 12);
}

TEST_F(BrushPanelsTest, AFailedFileStopsTheSavingWithItsReasonAndTheCountWritten) {
    BrushPickerPanel* picker = Picker(WriteTips(3));
    ASSERT_NE(picker, nullptr);
    // A folder with the second file's name makes that write fail on any platform, even for a user
    // with full rights, while the first file can still be written.
    ASSERT_TRUE(QDir(saveDir.path()).mkdir(QStringLiteral("brush_002.png")));
    form->UserPrompts().chooseFolderDialog = [&](const QString&) { return saveDir.path(); };
    picker->saveButton->click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Error saving image: "))) << messages[0].toStdString();
    // One message carries both the reason and the number written before the failure. The text
    // keeps its plural even for one file.
    EXPECT_TRUE(messages[0].endsWith(QStringLiteral("\n1 brushes saved"))) << messages[0].toStdString();
    EXPECT_TRUE(QFile::exists(saveDir.filePath(QStringLiteral("brush_001.png"))));
    EXPECT_FALSE(QFile::exists(saveDir.filePath(QStringLiteral("brush_003.png"))));
}

TEST_F(BrushPanelsTest, AWindowCloseWhileLoadingStopsTheLoadingAndClosesAfterIt) {
    const QStringList files = WriteTips(8);
    // The close arrives at the first refresh, when one of the eight tips is loaded. It ends the
    // loading as Esc does, but the window must outlast the call, since the picker is still used
    // after it.
    QTimer::singleShot(0, form.get(), [this] { form->close(); });
    BrushPickerPanel* picker = Picker(files);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->Model().Count(), 1);
    // Still open while the loading returned; the deferred close comes next.
    EXPECT_TRUE(ServeUntil([&] { return !form->isVisible(); }));
}

// ---- The optimizer ----

BrushMask RectMask(int x0, int y0, int x1, int y1, uint8_t v = 255) {
    // The right and lower bounds are not part of the rectangle: (50, 100, 150, 140) covers 100 by
    // 40 pixels. Everything outside it stays 0.
    BrushMask m(size_t(kOptimizerMaskSide) * kOptimizerMaskSide, 0);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) m[size_t(y) * kOptimizerMaskSide + size_t(x)] = v;
    return m;
}

BrushMask DiagonalMask() {
    // The band is 15 pixels wide in the middle rows and runs over 176 rows. Measured along its own
    // direction that is about 249 by 11, far more than the five to one the tests ask for once it
    // is level.
    BrushMask m(size_t(kOptimizerMaskSide) * kOptimizerMaskSide, 0);
    for (int y = 40; y < 216; ++y)
        for (int x = 40; x < 216; ++x)
            if (std::abs(x - y) < 8) m[size_t(y) * kOptimizerMaskSide + size_t(x)] = 255;
    return m;
}

TEST_F(BrushPanelsTest, OptimizerStraightensTipsDropsAnEmptyOneAndCountsIt) {
    // The second mask is filled, but only with the value 7, and still counts as empty. Five masks
    // thus give four stamps, and from the second stamp on each comes from the mask one place
    // further.
    const std::vector<BrushMask> masks = {RectMask(50, 100, 150, 140), RectMask(0, 0, 256, 256, 7),
                                          RectMask(100, 50, 140, 150), DiagonalMask(), RectMask(0, 0, 256, 256)};
    int calls = 0;
    OPBrushList stamps;
    BrushOptimizerPanel* panel = form->Commands().ShowBrushOptimizer(masks, [&](const OPBrushList& s) {
        ++calls;
        stamps = s;
        // The panel is still up when the completion runs.
        EXPECT_TRUE(form->SidePanels().IsOpen());
    });
    ASSERT_NE(panel, nullptr);
    // The completion has run once by the time the call returns, with no event loop served in
    // between.
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(stamps.size(), 4u);
    EXPECT_EQ(std::pair(stamps[0].W, stamps[0].H), std::pair(100, 40));  // level: as it was
    EXPECT_EQ(std::pair(stamps[1].W, stamps[1].H), std::pair(100, 40));  // tall: a quarter turn
    EXPECT_GT(stamps[2].W, 5 * stamps[2].H);                             // diagonal: level, wide
    EXPECT_EQ(std::pair(stamps[3].W, stamps[3].H), std::pair(256, 256));
    // The last tip is the fifth of five, full.
    EXPECT_EQ(panel->infoLabel->text(), QStringLiteral("Brush 5 of 5: 100% filled (Esc to skip)"));
    EXPECT_EQ(qAlpha(panel->Preview().pixel(495, 239)), 255);
    EXPECT_GT(panel->FramesShown(), 4);
    Settle();
    EXPECT_FALSE(form->SidePanels().IsOpen());
}

// The empty mask has the value 0 here. The tall and the diagonal tip must still come out level, so
// the skip leaves out the display and not the work.
TEST_F(BrushPanelsTest, EscDuringTheFirstTipSkipsEveryDisplayButPreparesEveryTip) {
    const std::vector<BrushMask> masks = {RectMask(100, 50, 140, 150), RectMask(0, 0, 256, 256, 0), DiagonalMask()};
    OPBrushList stamps;
    PressDuringWork(Qt::Key_Escape);
    BrushOptimizerPanel* panel =
        form->Commands().ShowBrushOptimizer(masks, [&](const OPBrushList& s) { stamps = s; });
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->Skipped());
    // The first frame is shown before the event loop is served, so Esc cannot prevent it; from
    // then on no further frame is drawn.
    EXPECT_EQ(panel->FramesShown(), 1);
    // The one frame shown: the first tip at the start of its turn.
    EXPECT_TRUE(panel->infoLabel->text().startsWith(QStringLiteral("Brush 1 of 3: ")));
    ASSERT_EQ(stamps.size(), 2u);
    EXPECT_EQ(std::pair(stamps[0].W, stamps[0].H), std::pair(100, 40));
    EXPECT_GT(stamps[1].W, 5 * stamps[1].H);
    Settle();
    EXPECT_FALSE(form->SidePanels().IsOpen());
}

TEST_F(BrushPanelsTest, AWindowCloseDuringTheOptimizerSkipsAndClosesAfterIt) {
    // This counter adds up stamps, not calls: 2 means that both tips were handed over although the
    // window was closing.
    int calls = 0;
    QTimer::singleShot(0, form.get(), [this] { form->close(); });
    BrushOptimizerPanel* panel = form->Commands().ShowBrushOptimizer(
        {RectMask(0, 0, 256, 256), RectMask(10, 10, 20, 200)}, [&](const OPBrushList& s) { calls += int(s.size()); });
    ASSERT_NE(panel, nullptr);
    // A close of the window counts as a skip. The remaining tips are finished without display, and
    // the window goes only after the completion has had them.
    EXPECT_TRUE(panel->Skipped());
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(ServeUntil([&] { return !form->isVisible(); }));
}

} // namespace
} // namespace tq::testing
