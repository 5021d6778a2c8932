// The combine, LUT and tile-set panels and the LUT, tile and palette boxes on the real
// main window: the combine opener's messages, the blend on the pool (overtaken results
// dropped, none landing after the panel went), the remembered mode and amount (Normal
// at 50 % after a full reset), the held button showing the base, the zoom's bounds,
// Apply as one history state, a stale commit refused, the outline overlay recorded on
// a vector result; the LUT selector's choices (a file empties the text, a built-in the
// path), unusable files refused with a message, the preview equal to the effect's
// lookup; the tile panel's memory on Cancel and Use and its greyed sliders; the boxes
// shown per effect and the palette box growing with a reference and shrinking again
// after a full reset.
#include "main_window_test_support.h"

#include "../../vector/vector_fixtures.h"
#include "app/effects/lut_tool_box.h"
#include "app/effects/palette_tool_box.h"
#include "app/effects/tile_tool_box.h"
#include "app/panels/combine_panel.h"
#include "app/panels/lut_panel.h"
#include "app/panels/panel_gallery_view.h"
#include "app/panels/tile_set_panel.h"
#include "app/window_commands.h"
#include "effects/photolab/lut_effect.h"
#include "gfx/random.h"
#include "vector/pending_vector_result.h"
#include "workflow/colour_choices.h"
#include "workflow/palette_box.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QWheelEvent>

// The platform's key entry (what a key press of the windowing system goes through).
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text = QString(), bool autorep = false, ushort count = 1);

namespace tq::testing {
namespace {

// Each test opens a panel through the window's commands, drives its widgets directly, waits for
// the pool's work to land and closes the panel again. The LUT caches and the vector result are
// reached through free functions rather than the window, so they are cleared around the tests to
// keep one from seeing another's leftovers.
class ColourPanelsTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ClearZipLutsForTesting();
        ClearLutCache();
        // The fixed size makes the panels' layout numbers repeatable. It is set before
        // ShowSettled, which stops the canvas refit that the first resizes arm.
        form->resize(1400, 900);
        ShowSettled();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        // The pool is emptied while the window still exists, because work on it may need the main
        // thread or deliver to the window. The base class destroys the window, so its TearDown
        // comes last.
        ServeUntilPoolIdle();
        QCoreApplication::processEvents();
        TheVectorResult().Reset();
        ClearZipLutsForTesting();
        MainWindowTest::TearDown();
    }
    // Opens a picture in one colour, (20, 120, 220), which is the 0xFF1478DC that later pixel
    // checks use as the base. It returns with the live preview held back, the pool idle and the
    // history saved, so a state count read afterwards is steady.
    void OpenPicture(int w = 64, int h = 48) {
        ASSERT_TRUE(OpenFilledPicture(w, h, QColor(20, 120, 220)));
        form->EffectRuns().previewTimer->stop();
        ASSERT_TRUE(ServeUntilPoolIdle());
        ASSERT_TRUE(HistorySettled());
    }
    // The history's saves run on the pool: every state counted.
    bool HistorySettled() {
        return ServeUntil([this] { return form->Pictures().history->PendingSaves() == 0; });
    }
    // Builds a picture in memory only; neither the window nor its history learns of it until a
    // test hands it on.
    SharedPicture Flat(int w, int h, QColor c) {
        QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
        img.fill(c);
        return MakeImage(img);
    }
    // Both conditions are needed: nothing pending says that the work has ended, BlendIsCurrent
    // that the blend held belongs to the present settings. The panel must still be open, since
    // closing frees it.
    bool BlendLanded(CombinePanel* p) {
        return ServeUntil([p] { return p->PendingBlends() == 0; }) && p->BlendIsCurrent();
    }
    // Closing frees the panel, so a test's pointer to it must not be used after this call. The
    // pool is then emptied and the events served once more, which lets a result queued by the last
    // worker arrive before the test goes on.
    void CloseAndServe() {
        form->SidePanels().Close();
        ServeUntilPoolIdle();
        QCoreApplication::processEvents();
    }
    void Mouse(QWidget* w, QEvent::Type type, Qt::MouseButton button) {
        // Qt wants both the button that changed and the buttons still held: on a press the two are
        // the same, on a release none is held any more.
        QMouseEvent e(type, QPointF(50, 50), w->mapToGlobal(QPointF(50, 50)), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
    // Enters at the windowing system's level instead of sending the event to a widget, so
    // shortcuts and the window's own key handling take part as they do for a real key.
    void Press(int key) {
        qt_handleKeyEvent(form->windowHandle(), QEvent::KeyPress, key, Qt::NoModifier);
        qt_handleKeyEvent(form->windowHandle(), QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::processEvents();
    }
    void Wheel(QWidget* w, QPointF at, bool up) {
        // An angle delta of 120 is one notch of a usual mouse wheel, so each call stands for a
        // single step.
        QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, up ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(w, &e);
    }
};

// ---- Combine ------------------------------------------------------------------------

TEST_F(ColourPanelsTest, TheCombineOpenerSaysWhatIsMissing) {
    // Each of the two refusals lacks exactly one thing: here the blend picture is given and the
    // base missing, further down it is the other way round.
    EXPECT_EQ(form->Commands().ShowCombine(Flat(4, 4, Qt::red), 0), nullptr);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("No base image loaded."));
    OpenPicture();
    EXPECT_EQ(form->Commands().ShowCombine(nullptr, 0), nullptr);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[1], QStringLiteral("No blend image selected."));
    // The menu's "Combine source/result" blends the source over the result.
    form->Commands().RunMenuItem(QStringLiteral("CombineMI"));
    // The menu path returns no panel, so it is fetched from the host; the cast also proves that
    // the open panel is the combine panel and no other.
    auto* panel = qobject_cast<CombinePanel*>(form->SidePanels().Panel());
    ASSERT_NE(panel, nullptr);
    // Another panel open: nothing.
    EXPECT_EQ(form->Commands().ShowCombine(Flat(4, 4, Qt::red), 0), nullptr);
    // Still two: the refusal because of an open panel is silent, unlike the two before it.
    EXPECT_EQ(messages.size(), 2);
    ASSERT_TRUE(BlendLanded(panel));
    CloseAndServe();
}

TEST_F(ColourPanelsTest, ModeAndAmountAreRememberedUntilTheFullReset) {
    OpenPicture();
    CombinePanel* panel = form->Commands().ShowCombine(Flat(64, 48, Qt::white), 0);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Mode(), CombineMode::Normal);
    EXPECT_EQ(panel->amountSlider->value(), 50);
    panel->modeBox->setCurrentIndex(3);
    panel->amountSlider->setValue(30);
    // The slider does not set the amount at once; it arrives when this timer has run out, 30 on
    // the slider becoming 0.3.
    ASSERT_TRUE(ServeUntil([panel] { return !panel->amountTimer->isActive(); }));
    EXPECT_DOUBLE_EQ(panel->Amount(), 0.3);
    EXPECT_EQ(panel->amountLabel->text(), QStringLiteral("30%"));
    // Cancel gives up the blend but not the settings: the next panel opens with Lighten, which is
    // index 3 of the mode box, and 30.
    panel->Cancel();
    CloseAndServe();
    panel = form->Commands().ShowCombine(Flat(64, 48, Qt::white), 0);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Mode(), CombineMode::Lighten);
    EXPECT_EQ(panel->amountSlider->value(), 30);
    panel->Cancel();
    CloseAndServe();
    form->Lifetime().FullReset();
    // The opener refuses to work without a base, so a picture is opened again after the reset.
    OpenPicture();
    panel = form->Commands().ShowCombine(Flat(64, 48, Qt::white), 0);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Mode(), CombineMode::Normal);
    EXPECT_EQ(panel->amountSlider->value(), 50);
    CloseAndServe();
}

TEST_F(ColourPanelsTest, AHeldButtonShowsTheBaseAndTheWheelZoomsWithinItsBounds) {
    OpenPicture();
    // A blend larger than the base: the union (80 x 60) is centred at 1:1.
    CombinePanel* panel = form->Commands().ShowCombine(Flat(80, 60, Qt::white), 0);
    ASSERT_NE(panel, nullptr);
    // For the 80 x 60 union in an area of 1138 x 600 this gives a pan of (529, 270). The 64 x 48
    // base lies within the union and does not enter into it.
    EXPECT_EQ(panel->View().pan, QPointF((1138 - 80) / 2.0, (600 - 60) / 2.0));
    ASSERT_TRUE(BlendLanded(panel));
    EXPECT_EQ(panel->Blend().picture->size(), QSize(80, 60));
    EXPECT_EQ(panel->Shown(), panel->Blend().picture);
    Mouse(panel->previewBox, QEvent::MouseButtonPress, Qt::RightButton);
    // The panel switches between two pictures it already holds, so handles are compared; no new
    // blend is needed while the button is down.
    EXPECT_EQ(panel->Shown(), panel->Base());
    Mouse(panel->previewBox, QEvent::MouseButtonRelease, Qt::RightButton);
    EXPECT_EQ(panel->Shown(), panel->Blend().picture);
    const QPointF at(200, 150);
    // More notches than needed, to show that the zoom stops at its bound. From 1 up to 10 is a
    // factor of ten, from 10 down to 0.1 a factor of a hundred, hence twice as many on the way
    // back.
    for (int i = 0; i < 60; ++i) Wheel(panel->previewBox, at, true);
    EXPECT_DOUBLE_EQ(panel->View().zoom, 10);
    for (int i = 0; i < 120; ++i) Wheel(panel->previewBox, at, false);
    EXPECT_DOUBLE_EQ(panel->View().zoom, 0.1);
    CloseAndServe();
}

TEST_F(ColourPanelsTest, ApplyIsOneHistoryStateOfTheLatestBlend) {
    OpenPicture();
    // OpenPicture has waited for the history's saves, so this number no longer moves by itself.
    const int states = form->Pictures().history->Count();
    CombinePanel* panel = form->Commands().ShowCombine(Flat(64, 48, QColor(128, 128, 128)), 0);
    ASSERT_NE(panel, nullptr);
    panel->modeBox->setCurrentIndex(1);  // Multiply
    // Overtaken requests are dropped: the blend shown is the last one asked for.
    panel->RequestBlend();
    panel->RequestBlend();
    ASSERT_TRUE(BlendLanded(panel));
    // The blend picture's colour comes first, then the base's, then the default amount of 50 %.
    // Both pictures are flat and of the same size, so one pixel speaks for the whole.
    EXPECT_EQ(panel->Blend().picture->pixel(3, 3), CombinePixel(CombineMode::Multiply, 0xFF808080u, 0xFF1478DCu, 0.5f));
    panel->Apply();
    CloseAndServe();
    // The new state is saved on the pool, so counting straight after Apply could miss it.
    ASSERT_TRUE(HistorySettled());
    EXPECT_FALSE(form->SidePanels().IsOpen());
    EXPECT_EQ(form->Pictures().history->Count(), states + 1);
    EXPECT_EQ(form->Pictures().result->pixel(3, 3),
              CombinePixel(CombineMode::Multiply, 0xFF808080u, 0xFF1478DCu, 0.5f));
}

TEST_F(ColourPanelsTest, AStaleCommitIsRefusedAndChangesNothing) {
    OpenPicture();
    CombinePanel* panel = form->Commands().ShowCombine(Flat(64, 48, Qt::white), 0);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(BlendLanded(panel));
    const SharedPicture other = Flat(64, 48, Qt::black);
    // Replaces the window's result behind the panel's back. The panel's blend was computed from
    // the earlier picture, so committing it now would overwrite the newer one.
    form->Stage().SetResult(other);
    // Counted after the swap, so a difference at the end could come only from the refused Apply.
    const int states = form->Pictures().history->Count();
    panel->Apply();
    CloseAndServe();
    ASSERT_TRUE(HistorySettled());
    EXPECT_EQ(form->Pictures().result, other);
    EXPECT_EQ(form->Pictures().history->Count(), states);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("nothing was combined")));
}

TEST_F(ColourPanelsTest, ABlendStillRunningWhenThePanelGoesLandsNowhere) {
    // Over a million pixels and several requests make it likely that a blend is still being
    // computed when the panel closes.
    OpenPicture(1200, 900);
    CombinePanel* panel = form->Commands().ShowCombine(Flat(1200, 900, Qt::white), 0);
    ASSERT_NE(panel, nullptr);
    for (int i = 0; i < 4; ++i) panel->RequestBlend();
    const SharedPicture result = form->Pictures().result;
    form->SidePanels().Close();  // the panel is freed at once
    ASSERT_TRUE(ServeUntilPoolIdle());
    // The pool being idle is not enough: a finished blend may still wait in the event queue, and
    // it is the serving of that event that must leave the result alone.
    QCoreApplication::processEvents();
    EXPECT_EQ(form->Pictures().result, result);
}

TEST_F(ColourPanelsTest, ABlendOverAVectorResultIsRecordedAsItsOutlineOverlay) {
    using namespace tq::test;
    OpenPicture(60, 40);
    PendingVectorResult& vector = TheVectorResult();
    // Two vector results are stored in turn. This first one is drawn as paths only, and its stamp
    // is kept as the name of the outlines; the second is the filled picture that the outlines are
    // blended over.
    vector.StoreVectorResult(Regions({RectRegion(0xFF000000u, 11, 10, 20, 20)}), {}, 60, 40, 0, 0,
                             [] {
                                 VectorDrawMode m;
                                 m.PathsOnly = true;
                                 m.PathColor = 0xFF000000u;
                                 m.PathWidth = 2;
                                 return m;
                             }(),
                             false);
    const int outlines = vector.BaseStamp();
    vector.StoreVectorResult(Regions({RectRegion(0xFFFF0000u, 10, 10, 20, 20)}), {}, 60, 40, 0xFFFFFFFFu, 1.25f,
                             VectorDrawMode{}, false);
    // Ties the stored vector form to the picture the window shows, so that the blend is taken as
    // one over a vector result.
    vector.SetOwner(form->Pictures().result);
    // The other tests pass 0 here; this one passes the outlines' stamp, which is how the commit
    // can tell that the blend picture has a vector form of its own.
    CombinePanel* panel = form->Commands().ShowCombine(Flat(60, 40, Qt::white), outlines);
    ASSERT_NE(panel, nullptr);
    panel->modeBox->setCurrentIndex(1);
    ASSERT_TRUE(BlendLanded(panel));
    panel->Apply();
    CloseAndServe();
    // The commit is kept as a description and not only as pixels: an overlay in Multiply at the
    // default half opacity, pointing to the outlines by their stamp.
    const VectorResultState s = vector.State();
    EXPECT_TRUE(s.VectMode.Overlay);
    EXPECT_TRUE(s.VectMode.OverlayMultiply);
    EXPECT_FLOAT_EQ(s.VectMode.OverlayOpacity, 0.5f);
    EXPECT_EQ(s.VectOverlayStamp, outlines);
    // The result is read anew after Apply, so this shows that ownership moved on to the blended
    // picture.
    EXPECT_EQ(vector.Owner(), form->Pictures().result);
}

// ---- LUT selector ---------------------------------------------------------------------

TEST_F(ColourPanelsTest, TheLutSelectorHandsOnAFileOrABuiltInLook) {
    EXPECT_EQ(form->Commands().SelectLut(), nullptr);  // no picture
    OpenPicture();
    LutPanel* panel = form->Commands().SelectLut();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->list->count(), 18);
    EXPECT_EQ(panel->list->currentRow(), 0);
    // A file chosen on disk: the path and no text.
    QByteArray cube = "LUT_3D_SIZE 2\n";
    // Writes the identity table of size 2, that is 2 x 2 x 2 = 8 rows with red changing fastest: i
    // = 5 gives "1 0 1".
    for (int i = 0; i < 8; ++i) cube += QByteArray::number(i & 1) + " " + QByteArray::number((i >> 1) & 1) + " " +
                                        QByteArray::number((i >> 2) & 1) + "\n";
    const QString good = pictureDir.filePath(QStringLiteral("Mine.cube"));
    const QString bad = pictureDir.filePath(QStringLiteral("Broken.cube"));
    {
        // The inner scope closes both files, and so writes them out, before the panel reads them.
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(cube);
        QFile b(bad);
        ASSERT_TRUE(b.open(QIODevice::WriteOnly));
        b.write("LUT_3D_SIZE 257\n");
    }
    // Both files come from one choice, which shows that a refused file does not take the good one
    // down with it.
    form->UserPrompts().openFilesDialog = [&](const QString&, const QString&) { return QStringList{good, bad}; };
    panel->LoadFromDisk();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("Broken.cube")));
    EXPECT_EQ(panel->list->count(), 19);  // the broken file is not listed
    EXPECT_EQ(panel->currentLabel->text(), QStringLiteral("Mine"));
    panel->Apply();
    CloseAndServe();
    LutChoice lut = form->Colours().CurrentLut();
    EXPECT_EQ(lut.name, QStringLiteral("Mine"));
    EXPECT_EQ(lut.filePath, QFileInfo(good).absoluteFilePath());
    // A choice carries either a path or a text. A text left over from an earlier look would make
    // it unclear which of the two counts.
    EXPECT_TRUE(lut.data.isEmpty());
    // A built-in look: its text and no path.
    panel = form->Commands().SelectLut();
    ASSERT_NE(panel, nullptr);
    panel->list->setCurrentRow(2);
    panel->Apply();
    CloseAndServe();
    lut = form->Colours().CurrentLut();
    EXPECT_EQ(lut.name, QStringLiteral("Cinematic saturation"));
    EXPECT_TRUE(lut.filePath.isEmpty());
    EXPECT_FALSE(lut.data.isEmpty());
}

TEST_F(ColourPanelsTest, TheReadersEdgeCasesThroughThePanel) {
    OpenPicture();
    LutPanel* panel = form->Commands().SelectLut();
    ASSERT_NE(panel, nullptr);
    // The number of rows is given apart from the size, so a table can be made too short or too
    // long on purpose. With "," as the decimal sign a row reads "0,5 1 0".
    const auto cube = [](int n, int rows, const char* header = "", const char* decimal = ".") {
        QByteArray t = header;
        t += "LUT_3D_SIZE " + QByteArray::number(n) + "\n";
        for (int i = 0; i < rows; ++i) t += QByteArray("0") + decimal + "5 1 0\n";
        return t;
    };
    struct Case {
        const char* file;
        QByteArray text;
        bool listed;
    };
    // Size 2 needs 8 rows and size 3 needs 27, so 26 are refused, while a ninth row for size 2 is
    // tolerated. Decimal commas and a DOMAIN_MIN line with only two numbers are accepted too; a
    // one-dimensional table is not.
    const Case cases[] = {
        {"Size1.cube", cube(1, 1), false},          {"Size257.cube", cube(257, 1), false},
        {"Size2.cube", cube(2, 8), true},           {"OneShort.cube", cube(3, 26), false},
        {"Surplus.cube", cube(2, 9), true},         {"OneD.cube", "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n", false},
        {"Comma.cube", cube(2, 8, "", ","), true},  {"Domain.cube", cube(2, 8, "DOMAIN_MIN 0 0\n"), true},
    };
    // Carried through all the cases, since accepted files stay in the list: the count rises by one
    // for each of them and stands still for a refused one.
    int listed = panel->list->count();
    for (const Case& c : cases) {
        const QString path = pictureDir.filePath(QString::fromLatin1(c.file));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.text);
        f.close();
        messages.clear();
        // The answer refers to this round's path, which is gone when the round ends, so it is set
        // anew for every file.
        form->UserPrompts().openFilesDialog = [&](const QString&, const QString&) { return QStringList{path}; };
        panel->LoadFromDisk();
        if (c.listed) ++listed;
        EXPECT_EQ(panel->list->count(), listed) << c.file;
        EXPECT_EQ(messages.size(), c.listed ? 0 : 1) << c.file;
        if (!c.listed && !messages.isEmpty()) EXPECT_TRUE(messages[0].contains(QString::fromLatin1(c.file))) << c.file;
        // Cuts the five characters of ".cube", so Size2.cube has to appear as Size2.
        if (c.listed) EXPECT_EQ(panel->currentLabel->text(), QString::fromLatin1(c.file).chopped(5));
    }
    CloseAndServe();
}

TEST_F(ColourPanelsTest, SelectOnAnUnusableLutKeepsTheWindowsLut) {
    OpenPicture();
    // The table announces size 3, which needs 27 rows, and brings one. It is set past the panel's
    // file reading, so the fault comes to light only when it is applied.
    form->Colours().SetLutChoice(QStringLiteral("Damaged"), QByteArray("LUT_3D_SIZE 3\n0 0 0\n"), QString());
    LutPanel* panel = form->Commands().SelectLut();
    ASSERT_NE(panel, nullptr);
    panel->Apply();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("These LUTs cannot be used:")));
    // The panel stays open after the refusal, so another look can be picked, and the window's
    // choice is left as it was.
    EXPECT_TRUE(form->SidePanels().IsOpen());
    EXPECT_EQ(form->Colours().CurrentLut().name, QStringLiteral("Damaged"));
    CloseAndServe();
}

TEST_F(ColourPanelsTest, TheLutPreviewIsTheEffectsLookupAndOvertakenOnesAreDropped) {
    OpenPicture(800, 600);
    LutPanel* panel = form->Commands().SelectLut();
    ASSERT_NE(panel, nullptr);
    // The 800 x 600 picture is scaled by 0.675 on both sides, which keeps its proportions.
    ASSERT_EQ(panel->Thumbnail()->size(), QSize(540, 405));
    // The second preview is asked for without serving the event loop in between, so the first is
    // overtaken before its result can be delivered.
    panel->list->setCurrentRow(5);
    panel->StartPreview();
    panel->list->setCurrentRow(9);
    panel->StartPreview();
    ASSERT_TRUE(ServeUntil([panel] { return panel->PendingPreviews() == 0; }));
    // Computed here from the same thumbnail and the table of the row chosen last. If the overtaken
    // preview of row 5 had landed instead, the images would differ.
    const QImage want = LutPreview(panel->Thumbnail(), panel->List().CurrentTable());
    EXPECT_EQ(panel->List().Current().name, QStringLiteral("HDR natural"));
    EXPECT_EQ(panel->PreviewImage(), want);
    // The right button shows the thumbnail ungraded.
    Mouse(panel->previewBox, QEvent::MouseButtonPress, Qt::RightButton);
    EXPECT_TRUE(panel->ShowingSource());
    Mouse(panel->previewBox, QEvent::MouseButtonRelease, Qt::RightButton);
    EXPECT_FALSE(panel->ShowingSource());
    // A preview that finishes after the panel went touches nothing.
    panel->list->setCurrentRow(11);
    panel->StartPreview();
    CloseAndServe();
    EXPECT_FALSE(form->SidePanels().IsOpen());
}

TEST_F(ColourPanelsTest, EnterSelectsAndEscCancelsThroughTheWindowsKeys) {
    OpenPicture();
    form->activateWindow();
    LutPanel* lut = form->Commands().SelectLut();
    ASSERT_NE(lut, nullptr);
    lut->list->setCurrentRow(4);
    Press(Qt::Key_Return);
    // The wait's own answer is dropped, because the check after it reports a panel that stayed
    // open.
    ServeUntil([this] { return !form->SidePanels().IsOpen(); });
    EXPECT_FALSE(form->SidePanels().IsOpen());
    EXPECT_EQ(form->Colours().CurrentLut().name, QStringLiteral("Cyan skies"));
    lut = form->Commands().SelectLut();
    ASSERT_NE(lut, nullptr);
    // Row 6 is chosen but not confirmed, so after Esc the window has to keep the look of row 4.
    lut->list->setCurrentRow(6);
    Press(Qt::Key_Escape);
    ServeUntil([this] { return !form->SidePanels().IsOpen(); });
    EXPECT_FALSE(form->SidePanels().IsOpen());
    EXPECT_EQ(form->Colours().CurrentLut().name, QStringLiteral("Cyan skies"));
    // The combine panel: Esc leaves the picture as it was.
    const SharedPicture before = form->Pictures().result;
    ASSERT_NE(form->Commands().ShowCombine(Flat(64, 48, Qt::white), 0), nullptr);
    Press(Qt::Key_Escape);
    ServeUntil([this] { return !form->SidePanels().IsOpen(); });
    EXPECT_FALSE(form->SidePanels().IsOpen());
    EXPECT_EQ(form->Pictures().result, before);
    // The cancelled panel may have left its blend on the pool, so that work is allowed to end
    // here.
    ServeUntilPoolIdle();
}

// ---- Tile-set selector ----------------------------------------------------------------

TEST_F(ColourPanelsTest, CancelKeepsOwnTilesButNotTheWorkingOneAndUseKeepsIt) {
    // No picture is opened first: unlike the LUT selector, this one opens without any.
    TileSetPanel* panel = form->Commands().SelectTiles();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->gallery->Count(), 15);
    panel->AddWorking();
    EXPECT_EQ(panel->gallery->Count(), 16);
    // Rows count from 0, so the tile added to the 15 present ones has index 15.
    EXPECT_EQ(panel->gallery->Selected(), 15);
    panel->sliders[4]->setValue(7);
    panel->Cancel();
    CloseAndServe();
    // Cancel separates two things: no tile is handed to the effect, but the tile added to the
    // gallery is remembered and is there when the panel opens again.
    EXPECT_FALSE(form->Choices().truchetValid);
    ASSERT_EQ(form->Choices().truchetCustom.size(), 1u);
    panel = form->Commands().SelectTiles();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->gallery->Count(), 16);
    EXPECT_EQ(panel->gallery->Selected(), 0);
    // Right on the last tile does nothing; Down moves three.
    panel->NavigateGallery(1, true);
    EXPECT_EQ(panel->gallery->Selected(), 3);
    panel->gallery->Select(15, false);
    panel->NavigateGallery(1, false);
    EXPECT_EQ(panel->gallery->Selected(), 15);
    panel->sliders[4]->setValue(9);
    panel->Use();
    CloseAndServe();
    EXPECT_TRUE(form->Choices().truchetValid);
    // The slider counts hundredths, so 9 becomes 0.09. The 7 set before Cancel has left no trace.
    EXPECT_FLOAT_EQ(form->Choices().truchetTile.Jitter, 0.09f);
}

TEST_F(ColourPanelsTest, AKindWithoutCurvatureGreysThatSliderAndItsLabels) {
    TileSetPanel* panel = form->Commands().SelectTiles();
    ASSERT_NE(panel, nullptr);
    panel->gallery->Select(1, false);  // Diagonals
    ASSERT_EQ(panel->Editor().Working().Kind, tkDiagonal);
    // The slider, its name and its value are checked one by one, since they are separate widgets
    // and each has to be greyed. Sliders that this kind does use stay enabled.
    EXPECT_FALSE(panel->sliders[2]->isEnabled());
    EXPECT_FALSE(panel->sliderNames[2]->isEnabled());
    EXPECT_FALSE(panel->sliderValues[2]->isEnabled());
    EXPECT_FALSE(panel->sliders[3]->isEnabled());
    EXPECT_TRUE(panel->sliders[1]->isEnabled());
    panel->gallery->Select(0, false);  // Triangles: no bands
    EXPECT_FALSE(panel->sliders[0]->isEnabled());
    EXPECT_TRUE(panel->sliders[2]->isEnabled());
    // "Random tile" from a pinned generator clears the gallery's selection.
    LcgRandom gen{7};
    panel->random = [&](int32_t n) { return gen.Next(n); };
    panel->RandomTile();
    // An index of -1 means that no tile is selected: the random tile matches no entry of the
    // gallery.
    EXPECT_EQ(panel->gallery->Selected(), -1);
    EXPECT_NE(panel->Editor().Working().Kind, tkWeave);
    CloseAndServe();
}

TEST_F(ColourPanelsTest, TileSetFilesThatFailSaySoAndChangeNothing) {
    TileSetPanel* panel = form->Commands().SelectTiles();
    ASSERT_NE(panel, nullptr);
    const QString blocker = pictureDir.filePath(QStringLiteral("blocker"));
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    form->UserPrompts().saveFileDialog = [&](const QString&, const QString&, const QString&) {
        // The path treats an ordinary file as a folder, so creating the file must fail whatever
        // rights the test runs with.
        return blocker + QStringLiteral("/tiles.tqt");
    };
    panel->SaveSet();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("Could not save the tile set."));
    // The same file serves the second failure: it can be read, but its single character is no tile
    // set.
    form->UserPrompts().openFileDialog = [&](const QString&, const QString&) { return blocker; };
    panel->LoadSet();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[1], QStringLiteral("No tile set found in that file."));
    EXPECT_EQ(panel->gallery->Count(), 15);
    CloseAndServe();
}

// ---- The boxes ------------------------------------------------------------------------

TEST_F(ColourPanelsTest, EachBoxShowsForItsEffectAndThePaletteBoxFollowsItsReference) {
    form->Chooser().Select(404);
    EXPECT_TRUE(form->LutBox().isVisible());
    EXPECT_FALSE(form->TileBox().isVisible());
    EXPECT_EQ(form->LutBox().selectButton->objectName(), QStringLiteral("selectLutButton"));
    form->Chooser().Select(504);
    EXPECT_TRUE(form->TileBox().isVisible());
    EXPECT_FALSE(form->LutBox().isVisible());
    // Emptied before the pick, so a reference found afterwards can only have come from picking the
    // effect.
    form->Colours().Clear();
    // Chosen here by group and entry, where the two selections above went by effect number.
    form->Chooser().Pick(4, 6);
    PaletteToolBox& box = form->PaletteBox();
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(box.selectButton->objectName(), QStringLiteral("selectPaletteRefButton"));
    // Picking 406 loads the built-in reference: the box is 116 high.
    EXPECT_EQ(box.height(), 116);
    EXPECT_TRUE(box.area->isVisible());
    // Three swatches serve as a marker: they must survive a failed load and vanish with a new
    // reference.
    form->Colours().SetSwatches({0x000000u, 0x808080u, 0xFFFFFFu});
    // A file that does not decode: its message, the reference kept.
    const SharedPicture before = form->Colours().PaletteReference();
    const QString bad = pictureDir.filePath(QStringLiteral("bad.jpg"));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    form->UserPrompts().openFileDialog = [&](const QString&, const QString&) { return bad; };
    messages.clear();
    box.ChooseReference();
    ASSERT_EQ(messages.size(), 1) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(messages[0], QStringLiteral("Failed to load image: bad.jpg"));
    // A failed load must not clear first and read later: the old reference is still the same
    // object, and the swatches are still there.
    EXPECT_EQ(form->Colours().PaletteReference(), before);
    EXPECT_EQ(form->Colours().Swatches().size(), 3u);
    // A good one: the swatches go.
    QImage ref(90, 30, QImage::Format_RGB32);
    ref.fill(Qt::yellow);
    const QString good = pictureDir.filePath(QStringLiteral("ref.png"));
    ASSERT_TRUE(ref.save(good));
    form->UserPrompts().openFileDialog = [&](const QString&, const QString&) { return good; };
    box.ChooseReference();
    EXPECT_EQ(form->Colours().PaletteReferencePath(), good);
    EXPECT_TRUE(form->Colours().Swatches().empty());
    // The reset drops the reference, so the box goes back from 116 to 64 and hides its picture
    // area. The box itself is the same object as before.
    form->Lifetime().FullReset();
    EXPECT_EQ(box.height(), 64);
    EXPECT_FALSE(box.area->isVisible());
}

} // namespace
} // namespace tq::testing
