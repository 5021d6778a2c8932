// The manual brush on the real main window: opening and closing, strokes applied by
// a recording effect, the empty stroke, Esc, a stroke that outlives its picture, the
// eraser with undo bringing the erased mask back, and zoom; the script editor set aside,
// the panel's colours in both themes, its captions in the language shown and its
// control block's opacity.
#include "main_window_test_support.h"

#include "app/brushes/manual_brush_panel.h"
#include "app/brushes/manual_brush_window.h"
#include "app/script_editor/script_editor_window.h"
#include "app/shell/left_panel.h"
#include "core/theme_colors.h"
#include "core/translation.h"
#include "engine/effect_dispatch.h"
#include "vector/pending_vector_result.h"
#include "workspace/image_history.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>

#include <atomic>
#include <cmath>

// The platform's key entry (what a key press of the windowing system goes through).
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text = QString(), bool autorep = false, ushort count = 1);

namespace tq {
namespace {

using testing::MainWindowTest;

// Sends made-up mouse and key events to the manual brush and checks the picture, the history, the
// mask and the panel that result. The fixture puts a test function in place of the selected
// effect; it paints blue over mostly red pictures, so a pixel's colour tells whether a stroke
// reached it. The function runs on a background worker: g_hold keeps it there and g_runs counts
// its calls. Tests therefore wait for the workers to finish before they read a result, and
// TearDown lifts the hold before it waits.
std::atomic<bool> g_hold{false};
std::atomic<int> g_runs{0};

// Paints blue; waits while the test holds it.
void HeldBlue(const SharedPicture&, QImage& dest, int, int, int, int, int, bool) {
    // Counted before the wait, so g_runs > 0 tells a test that the worker is inside the effect
    // and, with g_hold set, stays there.
    ++g_runs;
    while (g_hold.load()) QThread::msleep(2);
    // Fills all of dest; keeping the blue inside the stroke is left to the brush, which is what
    // the tests check.
    dest.fill(0xFF0000FFu);
}

// Set on the worker and read by the test once the workers are idle.
std::atomic<bool> g_sawPatchMode{false};

// Vectorize as the brush sees it: in patch mode it leaves its regions in the patch
// under construction.
void PatchingBlue(const SharedPicture&, QImage& dest, int, int, int, int, int, bool) {
    PendingVectorResult& vector = TheVectorResult();
    {
        // The mode is checked and the regions stored under one lock, so the mode can't change in
        // between for code that takes the same lock.
        std::lock_guard<std::recursive_mutex> lock(vector.Lock());
        g_sawPatchMode = vector.PatchMode();
        if (vector.PatchMode()) {
            std::vector<VectorRegion> regions(1);
            regions[0].Color = 0xFF0000FFu;
            vector.Locked().VectNewPatch.Regions = RegionList(std::move(regions));
        }
    }
    dest.fill(0xFF0000FFu);
}

// Each test starts with HeldBlue installed for the selected effect and with a window that has its
// final size. Coordinates are given in picture pixels and mapped by At, so the tests don't depend
// on where the picture lies.
class ManualBrushTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // These globals outlive a test, so each one starts by clearing what the last one left.
        g_hold = false;
        g_runs = 0;
        effect = form->Selection().selectedEffectNumber;
        // The test function is installed by effect number, so a number is needed even when nothing
        // is selected yet.
        if (effect < 0) effect = form->Selection().selectedEffectNumber = 300;
        SetTestEffectProc(effect, HeldBlue);
        ShowSettled();
        form->resize(1200, 800);
        // Lets the resize take effect before a test maps picture pixels to the panel.
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        // The order matters: a held worker would never finish, so the hold goes first, and the
        // test function is removed after the workers are done with it. A test that stopped at a
        // failed assertion may still have the hold set.
        g_hold = false;
        ServeUntil([&] { return form->Runs().backgroundWorkers.load() == 0; });
        SetTestEffectProc(effect, nullptr);
        MainWindowTest::TearDown();
    }
    // Dereferences the pointer unchecked, so tests call it after the brush has been opened.
    ManualBrushPanel& Panel() { return *form->ManualBrush().Panel(); }
    // Canvas point of a picture pixel, through the panel's picture rectangle.
    QPointF At(QPointF pixel) {
        // Picture to canvas, then canvas to viewport; the result is used directly as a position in
        // the panel.
        const CanvasView& v = form->Workspace().canvas->View();
        return v.CanvasToViewport(v.PictureToCanvas(pixel));
    }
    // Follows Qt's rules for mouse events: a move names no button of its own but lists the one
    // held, and a release lists none as held.
    void Send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget& w = Panel();
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent e(type, at, w.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held, mods);
        QCoreApplication::sendEvent(&w, &e);
    }
    // A stroke between two picture pixels.
    void Stroke(QPointF from, QPointF to) {
        // Press, a move to the midpoint, a move to the end, release. From (100, 150) to (200, 150)
        // the midpoint is (150, 150). The release is what hands the stroke over to the effect.
        Send(QEvent::MouseButtonPress, At(from), Qt::LeftButton);
        Send(QEvent::MouseMove, At((from + to) / 2), Qt::LeftButton);
        Send(QEvent::MouseMove, At(to), Qt::LeftButton);
        Send(QEvent::MouseButtonRelease, At(to), Qt::LeftButton);
    }
    bool WaitIdle() {
        // Gives false when the workers are still busy at the limit, so callers assert on it before
        // they read the result.
        return ServeUntil([&] { return form->Runs().backgroundWorkers.load() == 0; }, 60000);
    }
    // Remembered apart from the selection, so TearDown clears the right number even after a test
    // has selected another effect.
    int effect = -1;
};

TEST_F(ManualBrushTest, OpensWithRememberedValuesAndPlace) {
    form->ManualBrush().Open();
    EXPECT_FALSE(form->ManualBrush().IsOpen());  // no picture yet
    ASSERT_TRUE(OpenFilledPicture(400, 300, Qt::red));
    form->ManualBrush().Open();
    ASSERT_TRUE(form->ManualBrush().IsOpen());
    EXPECT_TRUE(form->Host().ManualBrushOpen());
    EXPECT_EQ(Panel().SizeValue(), 100);
    EXPECT_EQ(Panel().SoftnessValue(), 50);
    EXPECT_EQ(Panel().OpacityValue(), 100);
    const QWidget* canvas = form->Workspace().canvas;
    // The block is placed from the canvas's bottom edge: on a canvas 700 high it starts at y =
    // 480.
    EXPECT_EQ(Panel().ControlsPos(), QPoint(20, canvas->height() - 220));
    // All three differ from the starting 100, 50 and 100, so a second opening that fell back to
    // those would fail.
    Panel().SetSliders(40, 10, 70);
    Panel().Controls()->move(60, 50);
    form->ManualBrush().Close();
    EXPECT_FALSE(form->ManualBrush().IsOpen());
    EXPECT_FALSE(form->Host().ManualBrushOpen());
    form->ManualBrush().Open();
    EXPECT_EQ(Panel().SizeValue(), 40);
    EXPECT_EQ(Panel().SoftnessValue(), 10);
    EXPECT_EQ(Panel().OpacityValue(), 70);
    EXPECT_EQ(Panel().ControlsPos(), QPoint(60, 50));
    EXPECT_FALSE(Panel().Eraser());  // eraser mode is not remembered
}

TEST_F(ManualBrushTest, TheButtonClosesTheGalleryStripFirst) {
    ASSERT_TRUE(OpenFilledPicture(400, 300, Qt::red));
    form->Gallery().Toggle();
    ASSERT_TRUE(form->Gallery().Expanded());
    form->Left().manualBrushButton->click();
    EXPECT_TRUE(form->ManualBrush().IsOpen());
    EXPECT_FALSE(form->Gallery().Expanded());
}

TEST_F(ManualBrushTest, TheFullResetClosesIt) {
    ASSERT_TRUE(OpenFilledPicture(400, 300, Qt::red));
    form->ManualBrush().Open();
    answer = true;
    form->Lifetime().FullReset();
    EXPECT_FALSE(form->ManualBrush().IsOpen());
}

TEST_F(ManualBrushTest, ASidePanelClosesItAndItComesBackAfter) {
    ASSERT_TRUE(OpenFilledPicture(400, 300, Qt::red));
    form->ManualBrush().Open();
    // 33 is not the starting size, so finding it again shows that the values survived the closing
    // by the side panel.
    Panel().SetSliders(33, 10, 70);
    auto* side = new QWidget;
    side->resize(200, 100);
    form->SidePanels().Show(side);
    EXPECT_FALSE(form->ManualBrush().IsOpen());
    form->SidePanels().Close();
    ASSERT_TRUE(form->ManualBrush().IsOpen());
    EXPECT_EQ(Panel().SizeValue(), 33);
    // Not open before: a side panel leaves it closed.
    form->ManualBrush().Close();
    // Starts with the brush closed by hand, to show that the reopening depends on its state when
    // the side panel came.
    form->SidePanels().Show(new QWidget);
    form->SidePanels().Close();
    EXPECT_FALSE(form->ManualBrush().IsOpen());
}

TEST_F(ManualBrushTest, AStrokeAppliesTheEffectInsideThePaintedRegionOnly) {
    ASSERT_TRUE(OpenFilledPicture(400, 300, Qt::red));
    form->ManualBrush().Open();
    // No softness and full opacity give pure blue inside the stroke; otherwise blue and red would
    // mix and the exact colour checks fail.
    Panel().SetSliders(20, 0, 100);
    // Entries still on their way into the history are settled first, so that the count below is a
    // firm starting point.
    form->Pictures().history->Flush();
    const int states = form->Pictures().history->Count();
    Stroke({100, 150}, {200, 150});
    // Checked before any events are served, so the release itself must have marked the stroke as
    // being applied.
    EXPECT_TRUE(form->ManualBrush().Applying());
    ASSERT_TRUE(WaitIdle());
    const SharedPicture result = form->Pictures().result;
    ASSERT_TRUE(result);
    // The stroke runs along y = 150 from x = 100 to 200. This pixel lies on it; the next two lie
    // 50 pixels above it and 100 pixels past its end.
    EXPECT_EQ(result->pixel(150, 150), 0xFF0000FFu);
    EXPECT_EQ(result->pixel(150, 100), 0xFFFF0000u);
    EXPECT_EQ(result->pixel(300, 150), 0xFFFF0000u);
    EXPECT_FALSE(form->ManualBrush().Applying());
    form->Pictures().history->Flush();
    // A whole stroke is one undo step, however many moves it had.
    EXPECT_EQ(form->Pictures().history->Count(), states + 1);
    EXPECT_TRUE(form->ManualBrush().IsOpen());
    EXPECT_EQ(Panel().MaskImage(), nullptr);  // the next stroke starts from nothing
}

TEST_F(ManualBrushTest, AnEmptyStrokeClosesThePanel) {
    ASSERT_TRUE(OpenFilledPicture(400, 300, Qt::red));
    form->ManualBrush().Open();
    // With size 0 the stroke paints nothing, so its mask stays empty.
    Panel().SetSliders(0, 50, 100);
    const SharedPicture before = form->Pictures().result;
    Stroke({100, 150}, {200, 150});
    // The panel may close after the release has returned, so events are served until it does.
    ASSERT_TRUE(ServeUntil([&] { return !form->ManualBrush().IsOpen(); }));
    // Compares the shared picture itself, not its pixels: even an equal copy would fail.
    EXPECT_EQ(form->Pictures().result, before);
    EXPECT_EQ(g_runs.load(), 0);
}

TEST_F(ManualBrushTest, EscCancelsWhileApplyingAndClosesWhenIdle) {
    ASSERT_TRUE(OpenFilledPicture(400, 300, Qt::red));
    form->ManualBrush().Open();
    Panel().SetSliders(20, 0, 100);
    // Must be set before the stroke, or the effect could finish before Esc is sent.
    g_hold = true;
    Stroke({100, 150}, {200, 150});
    // Esc is sent once the effect is running; sent earlier, it would test another case.
    ASSERT_TRUE(ServeUntil([&] { return g_runs.load() > 0; }));
    const SharedPicture before = form->Pictures().result;
    const auto esc = [&] {
        // Enters where the windowing system's keys do, so Esc takes the real route through the
        // window and not straight to the panel.
        qt_handleKeyEvent(form->windowHandle(), QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        qt_handleKeyEvent(form->windowHandle(), QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::processEvents();
    };
    esc();
    EXPECT_TRUE(form->ManualBrush().IsOpen());
    // Read while the worker is still held, so the flag must come from the key press and not from
    // the end of the run.
    EXPECT_TRUE(form->Runs().cancel.load());
    g_hold = false;
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(form->Pictures().result, before);  // cancelled: nothing published
    EXPECT_FALSE(form->ManualBrush().Applying());
    // The same key now finds no run to cancel, so it closes the panel.
    esc();
    EXPECT_FALSE(form->ManualBrush().IsOpen());
}

TEST_F(ManualBrushTest, AStrokeNeverOverwritesAPictureOpenedMeanwhile) {
    ASSERT_TRUE(OpenFilledPicture(400, 300, Qt::red));
    form->ManualBrush().Open();
    Panel().SetSliders(20, 0, 100);
    g_hold = true;
    Stroke({100, 150}, {200, 150});
    ASSERT_TRUE(ServeUntil([&] { return g_runs.load() > 0; }));
    // Another picture comes while the stroke is computed.
    Surface other = MakeSurface(400, 300);
    other.fill(0xFF00FF00u);
    form->Stage().SetResult(MakeImage(other));
    // Taken after SetResult, so the check below fails if the late stroke publishes anything over
    // the new picture.
    const SharedPicture replaced = form->Pictures().result;
    g_hold = false;
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(form->Pictures().result, replaced);
    EXPECT_FALSE(form->ManualBrush().Applying());
}

TEST_F(ManualBrushTest, TheEraserFillsThePaintedRegionAndUndoBringsItsMaskBack) {
    QImage picture(200, 160, QImage::Format_ARGB32);
    picture.fill(0xFF808080u);
    // A red square over x 95 to 104 and y 75 to 84 on plain gray: pixel (100, 80) is inside it,
    // and gray is the one colour around it to fill with.
    for (int y = 75; y < 85; ++y)
        for (int x = 95; x < 105; ++x) picture.setPixel(x, y, 0xFFFF0000u);
    const QString path = pictureDir.filePath("square.png");
    ASSERT_TRUE(picture.save(path, "PNG"));
    ASSERT_TRUE(OpenAndWait(path));
    form->ManualBrush().Open();
    Panel().SetSliders(30, 50, 100);
    Panel().ToggleEraser();
    ASSERT_TRUE(Panel().Eraser());
    // One pixel long, so nearly a single dab over the square.
    Stroke({100, 80}, {101, 80});
    ASSERT_TRUE(WaitIdle());
    const SharedPicture erased = form->Pictures().result;
    EXPECT_EQ(erased->pixel(100, 80), 0xFF808080u);
    // The source was the same picture: it is erased too.
    EXPECT_EQ(form->Pictures().source, erased);
    const SharedPicture mask = form->ManualBrush().EraseMask();
    ASSERT_TRUE(mask);
    EXPECT_GT(qAlpha(mask->pixel(100, 80)), 0);
    // The erased state must be in the history before Undo steps back from it.
    form->Pictures().history->Flush();
    form->Stage().Undo();
    // The mask belongs to its history state: the state before the erasing has none, and Redo
    // brings it back with the erased picture.
    EXPECT_EQ(form->ManualBrush().EraseMask(), nullptr);
    form->Stage().Redo();
    ASSERT_TRUE(form->ManualBrush().EraseMask());
    EXPECT_GT(qAlpha(form->ManualBrush().EraseMask()->pixel(100, 80)), 0);
}

TEST_F(ManualBrushTest, VectorizeOverItsOwnResultAddsAPatch) {
    ASSERT_TRUE(OpenFilledPicture(400, 300, Qt::red));
    SetTestEffectProc(505, PatchingBlue);
    form->Selection().selectedEffectNumber = 505;
    PendingVectorResult& vector = TheVectorResult();
    // The vector result is shared by the whole program, so what earlier tests left is cleared
    // first.
    vector.Reset();
    std::vector<VectorRegion> regions(1);
    regions[0].Color = 0xFFFF0000u;
    vector.StoreVectorResult(RegionList(std::move(regions)), {}, 400, 300, 0, 1, VectorDrawMode{}, false);
    // Makes the picture shown the vector result's own, the condition under which a stroke adds a
    // patch.
    vector.SetOwner(form->Pictures().result);
    form->ManualBrush().Open();
    Panel().SetSliders(20, 0, 60);
    Stroke({100, 150}, {200, 150});
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(g_sawPatchMode.load());
    const VectorResultState s = vector.State();
    ASSERT_EQ(s.VectPatches.size(), 1);
    const VectorPatch& patch = s.VectPatches[0];
    EXPECT_FALSE(patch.MaskPngB64.isEmpty());
    // The slider's 60 per cent is stored as a fraction.
    EXPECT_FLOAT_EQ(patch.Opacity, 0.6f);
    // The stroke starts at x = 100, so the patch must begin more than 10 pixels to the left of it.
    EXPECT_LT(patch.OffsetX, 90);
    // Ownership moves on to the new picture, so that a further stroke would again find its own
    // result.
    EXPECT_EQ(s.VectOwnerImage, form->Pictures().result);
    // Patch mode and the patch under construction last for one run; left over, they would leak
    // into the next.
    EXPECT_FALSE(s.VectPatchMode);
    EXPECT_TRUE(s.VectNewPatch.Regions.empty());
    // Another effect never collects a patch.
    form->Selection().selectedEffectNumber = effect;
    // The same function under another number, so that the effect's number is the one thing that
    // differs.
    SetTestEffectProc(effect, PatchingBlue);
    Stroke({100, 200}, {200, 200});
    ASSERT_TRUE(WaitIdle());
    // Every run overwrites the flag, so false here also proves that the second run took place.
    EXPECT_FALSE(g_sawPatchMode.load());
    // TearDown clears just the fixture's own effect number, so this one is removed here.
    SetTestEffectProc(505, nullptr);
    vector.Reset();
}

TEST_F(ManualBrushTest, CtrlEarlyPansAndAStrokeLeavingTheCanvasWaitsForTheNext) {
    ASSERT_TRUE(OpenFilledPicture(400, 300, Qt::red));
    form->ManualBrush().Open();
    Panel().SetSliders(20, 0, 100);
    uint32_t now = 1000;
    // The panel takes its time from here, so the test moves time by adding to now instead of
    // sleeping.
    Panel().clock = [&] { return now; };
    // Ctrl 100 ms into the stroke: dropped, nothing applied.
    Send(QEvent::MouseButtonPress, At({100, 100}), Qt::LeftButton);
    now += 100;
    Send(QEvent::MouseMove, At({150, 100}), Qt::LeftButton, Qt::ControlModifier);
    Send(QEvent::MouseButtonRelease, At({150, 100}), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_FALSE(form->ManualBrush().Applying());
    EXPECT_EQ(Panel().MaskImage(), nullptr);
    // A stroke that leaves the canvas stays and is applied with the next one.
    now += 1000;
    Send(QEvent::MouseButtonPress, At({50, 250}), Qt::LeftButton);
    Send(QEvent::MouseMove, At({80, 250}), Qt::LeftButton);
    // Ends the pointer's visit without a release, so nothing is handed to the effect yet.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&Panel(), &leave);
    EXPECT_FALSE(form->ManualBrush().Applying());
    // Neither the dropped stroke nor the waiting one has started a run.
    EXPECT_EQ(g_runs.load(), 0);
    Stroke({300, 100}, {320, 100});
    ASSERT_TRUE(WaitIdle());
    const SharedPicture result = form->Pictures().result;
    // One pixel from each stroke: the waiting one and the last one are blue, the one dropped by
    // Ctrl is still red.
    EXPECT_EQ(result->pixel(60, 250), 0xFF0000FFu);
    EXPECT_EQ(result->pixel(310, 100), 0xFF0000FFu);
    EXPECT_EQ(result->pixel(150, 100), 0xFFFF0000u);
}

TEST_F(ManualBrushTest, TheBrushKeepsItsScreenSizeAtEveryZoom) {
    ASSERT_TRUE(OpenFilledPicture(800, 600, Qt::red));
    for (double zoom : {2.0, 0.5}) {
        CanvasView& view = form->Workspace().canvas->View();
        view.ApplyZoomAt(zoom, view.ViewportRect().center(), 0.5);
        // Ends the zoom gesture, so that the brush opens at the final zoom.
        view.SettleZoom();
        form->ManualBrush().Open();
        Panel().SetSliders(100, 0, 100);
        // Press and release at one point leave a single dab, whose width is the brush's diameter.
        Send(QEvent::MouseButtonPress, At({400, 300}), Qt::LeftButton);
        Send(QEvent::MouseButtonRelease, At({400, 300}), Qt::LeftButton);
        // Read before the wait, because the mask is gone once the stroke has been applied.
        const QRectF bounds = Panel().MaskBounds();
        // Size 100 is in screen pixels: at zoom 2 it covers 50 picture pixels, at 0.5 it covers
        // 200. The tolerance of 3 allows for rounding at the edges.
        EXPECT_NEAR(bounds.width(), 100 / zoom, 3) << zoom;
        g_hold = false;
        ASSERT_TRUE(WaitIdle());
        form->ManualBrush().Close();
    }
}

TEST_F(ManualBrushTest, OpeningSetsTheScriptEditorAside) {
    ASSERT_TRUE(OpenFilledPicture(400, 300, Qt::red));
    ScriptEditorWindow& editor = form->ScriptEditor();
    // Opened directly and through its button.
    form->Commands().ShowScriptEditor();
    ASSERT_TRUE(editor.isVisible());
    form->ManualBrush().Open();
    ASSERT_TRUE(form->ManualBrush().IsOpen());
    EXPECT_FALSE(editor.isVisible());
    form->ManualBrush().Close();
    // The first half left the editor hidden, so it is shown again before the button is tried.
    form->Commands().ShowScriptEditor();
    ASSERT_TRUE(editor.isVisible());
    form->Left().manualBrushButton->click();
    ASSERT_TRUE(form->ManualBrush().IsOpen());
    EXPECT_FALSE(editor.isVisible());
}

// The colour of a point of the window as shown.
QColor ShownAt(MainWindow& form, QWidget* widget, QPoint at) {
    // Grabs the whole window and not the widget alone, so that a translucent block is mixed with
    // what lies behind it. The point is used as an image pixel without scaling, which holds at a
    // device pixel ratio of 1.
    return form.grab().toImage().pixelColor(widget->mapTo(&form, at));
}

QColor TextColour(QWidget* w) {
    // A style not yet applied would leave old colours in the palette; polishing applies it first.
    w->ensurePolished();
    return w->palette().color(QPalette::WindowText);
}

QColor ButtonTextColour(QWidget* w) {
    w->ensurePolished();
    return w->palette().color(QPalette::ButtonText);
}

void SendEnter(QWidget* w) {
    // Stands in for the real pointer. The event wants the same point in widget, window and screen
    // coordinates.
    QEnterEvent e(QPointF(5, 5), w->mapTo(w->window(), QPointF(5, 5)), w->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(w, &e);
}

void SendLeave(QWidget* w) {
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(w, &e);
}

TEST_F(ManualBrushTest, ThePanelTakesTheColoursOfEitherTheme) {
    ASSERT_TRUE(OpenFilledPicture(400, 300, Qt::red));
    struct Look {
        bool light;
        // The scaled channels are cut to whole numbers: 0xFE is 254, 254 x 0.95 = 241.3, so 0xF1;
        // 0xFF gives 242.25, so 0xF2.
        QColor plate, text, cross;
    };
    // Light: the plate's pair colour F E F F F F scaled by 0.95, slate text.
    const Look looks[] = {{false, QColor(0x31, 0x41, 0x58), QColor(0xFF, 0xFF, 0xFF), QColor(0xFF, 0xFF, 0xFF)},
                          {true, QColor(0xF1, 0xF2, 0xF2), QColor(0x2A, 0x37, 0x44), QColor(0x2A, 0x37, 0x44)}};
    auto expectLook = [&](const Look& look) {
        SCOPED_TRACE(look.light ? "light" : "dark");
        ManualBrushPanel& panel = Panel();
        QWidget* controls = panel.Controls();
        SendEnter(controls);  // solid, so that the grab shows the plate's own colour
        QCoreApplication::processEvents();
        // A point on the bare plate, clear of labels and sliders; the dragging test presses there
        // too.
        EXPECT_EQ(ShownAt(*form, controls, QPoint(150, 183)), look.plate);
        for (QLabel* label : controls->findChildren<QLabel*>()) EXPECT_EQ(TextColour(label), look.text);
        QPushButton* close = panel.CloseButton();
        EXPECT_EQ(ButtonTextColour(close), look.cross);
        EXPECT_EQ(ShownAt(*form, close, QPoint(13, 2)), look.plate);
        // Under the pointer: a red plate and a white cross in both themes.
        SendEnter(close);
        EXPECT_EQ(ButtonTextColour(close), QColor(Qt::white));
        EXPECT_EQ(ShownAt(*form, close, QPoint(13, 2)), QColor(0xFF, 0, 0));
        // The normal colours must return here, or the next theme's check would start from the red
        // plate.
        SendLeave(close);
        EXPECT_EQ(ButtonTextColour(close), look.cross);
        EXPECT_EQ(ShownAt(*form, close, QPoint(13, 2)), look.plate);
    };
    // Opened in each theme, and recoloured when the theme changes while it is open.
    for (const Look& look : looks) {
        // The theme is set while the panel is closed, so Open itself must pick the right colours.
        form->ApplyTheme(look.light);
        form->ManualBrush().Open();
        expectLook(look);
        form->ManualBrush().Close();
    }
    form->ManualBrush().Open();
    // The first loop ended in the light theme, so each of these three steps is a real change with
    // the panel open, in both directions.
    for (const Look& look : {looks[0], looks[1], looks[0]}) {
        form->ApplyTheme(look.light);
        expectLook(look);
    }
    form->ApplyTheme(false);
}

TEST_F(ManualBrushTest, TheControlBlockIsSolidOnlyUnderThePointer) {
    ASSERT_TRUE(OpenFilledPicture(400, 300, Qt::red));
    form->ManualBrush().Open();
    ManualBrushPanel& panel = Panel();
    QWidget* controls = panel.Controls();
    EXPECT_DOUBLE_EQ(panel.ControlsOpacity(), 0.8);
    SendEnter(controls);
    EXPECT_DOUBLE_EQ(panel.ControlsOpacity(), 1.0);
    // No leave event reaches the block here, so entering the canvas must dim it by itself.
    SendEnter(&panel);  // the pointer over the canvas
    EXPECT_DOUBLE_EQ(panel.ControlsOpacity(), 0.8);
    SendEnter(controls);
    SendLeave(controls);
    EXPECT_DOUBLE_EQ(panel.ControlsOpacity(), 0.8);
    // Dragging the block dims it.
    SendEnter(controls);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(150, 183), controls->mapToGlobal(QPointF(150, 183)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(controls, &press);
    EXPECT_DOUBLE_EQ(panel.ControlsOpacity(), 0.8);
    // Ends the drag, so that the panel isn't closed in the middle of one.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(150, 183), controls->mapToGlobal(QPointF(150, 183)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(controls, &release);
}

TEST_F(ManualBrushTest, ItsCaptionsAreInTheLanguageShownAndFit) {
    ASSERT_TRUE(OpenFilledPicture(400, 300, Qt::red));
    const std::pair<const char*, const char*> captions[] = {{"manualBrushSizeLabel", "Size"},
                                                            {"manualBrushSoftnessLabel", "Softness"},
                                                            {"manualBrushOpacityLabel", "Opacity"},
                                                            {"manualBrushEraserLabel", "Smart eraser"}};
    auto expectCaptions = [&](const char* code, bool fitted) {
        SCOPED_TRACE(code);
        QWidget* controls = Panel().Controls();
        for (const auto& [name, english] : captions) {
            auto* label = controls->findChild<QLabel*>(QLatin1String(name));
            ASSERT_NE(label, nullptr) << name;
            // Looks the text up in the language now set, so Switch has to come before this check.
            const QString expected = Translate(QLatin1String(english));
            // A missing translation would give back the English text and pass the comparison
            // below, so other languages must differ from it.
            if (QLatin1String(code) != QLatin1String("en")) EXPECT_NE(expected, QLatin1String(english));
            EXPECT_EQ(label->text(), expected);
            // Keeps 2 pixels spare: a label 60 wide may hold text up to 58 wide.
            EXPECT_LE(QFontMetricsF(label->font()).horizontalAdvance(label->text()), label->width() - 2) << name;
            if (fitted) EXPECT_TRUE(label->property("fitBaseSize").isValid()) << name;
        }
        // The cross is the multiplication sign, not a letter, and is the same in every language.
        EXPECT_EQ(Panel().CloseButton()->text(), QString(QChar(0x00D7)));
    };
    // Opened in each language.
    for (const char* code : {"de", "ja", "pl", "en"}) {
        form->Language().Switch(QString::fromLatin1(code));
        form->ManualBrush().Open();
        // A panel opened in English isn't required to have fitted its labels, so the property is
        // left unchecked there.
        expectCaptions(code, QLatin1String(code) != QLatin1String("en"));
        form->ManualBrush().Close();
    }
    // Switched while it is open, and back to English.
    form->ManualBrush().Open();
    for (const char* code : {"ru", "es", "en"}) {
        form->Language().Switch(QString::fromLatin1(code));
        // Here English counts as fitted too, because the same labels have already been through
        // Russian and Spanish.
        expectCaptions(code, true);
    }
}

TEST_F(ManualBrushTest, TheEraserSwitchsThumbSlidesAcross) {
    ASSERT_TRUE(OpenFilledPicture(400, 300, Qt::red));
    form->ManualBrush().Open();
    QWidget* thumb = Panel().EraserThumb();
    QPushButton* eraser = Panel().EraserSwitch();
    EXPECT_EQ(thumb->pos(), QPoint(1, 1));
    // On: it slides (not there before the event loop has run) to the far end, one
    // pixel from the edge; off: back.
    eraser->click();
    EXPECT_TRUE(Panel().Eraser());
    EXPECT_EQ(thumb->pos(), QPoint(1, 1));
    // For a switch 40 wide with a thumb 16 wide this is x = 23, which leaves one pixel free on the
    // right.
    const QPoint far(eraser->width() - thumb->width() - 1, 1);
    EXPECT_TRUE(ServeUntil([&] { return thumb->pos() == far; }));
    eraser->click();
    EXPECT_FALSE(Panel().Eraser());
    // Turning it off doesn't move the thumb at once either; it leaves the far end when events are
    // served.
    EXPECT_EQ(thumb->pos(), far);
    EXPECT_TRUE(ServeUntil([&] { return thumb->pos() == QPoint(1, 1); }));
    // Switched twice in a row, it ends where the last switch sends it.
    eraser->click();
    // Clicked before any events are served, so the first slide is still pending when the second is
    // asked for.
    eraser->click();
    EXPECT_TRUE(ServeUntil([&] { return thumb->pos() == QPoint(1, 1); }));
    // The thumb may already have been at (1, 1) when the wait began; another round of events would
    // show a late slide to the far end.
    QCoreApplication::processEvents();
    EXPECT_EQ(thumb->pos(), QPoint(1, 1));
}

// In eraser mode softness and opacity mean nothing: their labels and sliders are
// disabled and dimmed to 0.6, and back to full when the eraser is off.
TEST_F(ManualBrushTest, EraserModeDimsSoftnessAndOpacity) {
    ASSERT_TRUE(OpenFilledPicture(400, 300, Qt::red));
    form->ManualBrush().Open();
    QPushButton* eraser = Panel().EraserSwitch();
    const QStringList names = {"manualBrushSoftnessLabel", "manualBrushOpacityLabel"};
    // Asks for all three at once: disabled, an opacity effect present, and 0.6 within rounding.
    auto dimmed = [&](QWidget* w) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
        return !w->isEnabled() && effect && std::abs(effect->opacity() - 0.6) < 1e-9;
    };
    // A widget that was never dimmed may have no effect, so that counts as full as well.
    auto full = [&](QWidget* w) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
        return w->isEnabled() && (!effect || effect->opacity() == 1.0);
    };
    std::vector<QWidget*> widgets;
    for (const QString& name : names) {
        auto* label = Panel().findChild<QLabel*>(name);
        ASSERT_NE(label, nullptr) << name.toStdString();
        widgets.push_back(label);
    }
    const auto sliders = Panel().findChildren<QSlider*>();
    // Size, softness and opacity; with fewer found, the count of dimmed ones below would mean
    // little.
    ASSERT_GE(sliders.size(), 3);
    for (QWidget* w : widgets) EXPECT_TRUE(full(w));
    eraser->click();
    for (QWidget* w : widgets) EXPECT_TRUE(dimmed(w)) << w->objectName().toStdString();
    int dimmedSliders = 0;
    // Each true adds 1, so the sum is the number of dimmed sliders.
    for (QSlider* s : sliders) dimmedSliders += dimmed(s);
    EXPECT_EQ(dimmedSliders, 2);  // softness and opacity; the size stays
    eraser->click();
    for (QWidget* w : widgets) EXPECT_TRUE(full(w)) << w->objectName().toStdString();
    // The size slider is checked along with the two that were dimmed, so it must have stayed
    // enabled.
    for (QSlider* s : sliders) EXPECT_TRUE(full(s));
}

} // namespace
} // namespace tq
