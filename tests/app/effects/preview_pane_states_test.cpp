// What the preview pane of the real main window shows as effects are chosen, run,
// paused and undone: the highlighted effect's preview or nothing, and the progress ring
// only while work runs.
#include "main_window_test_support.h"

#include "canvas_test_support.h"

#include "app/effects/pause_dialog.h"
#include "app/effects/preview_pane_box.h"
#include "core/theme_colors.h"
#include "engine/effect_context.h"
#include "engine/effect_dispatch.h"
#include "engine/effect_run.h"
#include "workspace/image_history.h"

#include <QLabel>
#include <QListWidget>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>

namespace tq {
namespace {

using testing::Halves;
using testing::SameColour;

constexpr QRgb kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00, kRing = 0xFF3B82F6;
constexpr int kStandIn = 103;      // a built effect, stood in by the tests' routines
// A listed effect without a routine: the window tests install no effect table, so
// only the routines a test stands in have one.
constexpr int kUnbuilt = 611;
constexpr QPoint kRingTop{112, 94};  // on the ring (centre (112, 112.5), radius 18.5)

std::atomic<bool> g_inside{false};

// Paints the picture green.
void GreenEffect(const SharedPicture&, QImage& dest, int, int, int, int, int, bool) { dest.fill(kGreen); }

// Paints green and shows its progress at 40 % until cancelled (bounded, so a fault
// cannot hang the suite).
void EndlessShowingEffect(const SharedPicture&, QImage& dest, int, int, int, int, int, bool) {
    dest.fill(kGreen);
    g_inside = true;
    for (int i = 0; i < 20000; ++i) {
        SafeUpdatePreview(&dest, 40);
        CheckCancellation();
        QThread::msleep(1);
    }
}

// The global pool held to one thread for the scope.
struct OnePoolThread {
    OnePoolThread() : threads(QThreadPool::globalInstance()->maxThreadCount()) {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
    }
    ~OnePoolThread() { QThreadPool::globalInstance()->setMaxThreadCount(threads); }
    int threads;
};

// The colour the pane shows at a pane point (from a grab of the widget).
QRgb PaneShows(PreviewPaneBox* pane, QPoint at) {
    const QImage shot = pane->grab().toImage();
    const double ratio = shot.devicePixelRatio();
    return shot.pixel(int(at.x() * ratio), int(at.y() * ratio));
}

class PreviewPaneStatesTest : public testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(files.isValid());
        ShowSettled();
        pane = form->Preview().pane;
        g_inside = false;
    }
    void TearDown() override {
        SetTestEffectProc(kStandIn, nullptr);
        MainWindowTest::TearDown();
    }
    // Opens a 600 x 400 picture, red left of x = 300 and blue right of it; the region
    // shown starts at (200, 100).
    void OpenHalves() {
        const QString path = files.filePath("halves.png");
        ASSERT_TRUE(Halves(600, 400, kRed, kBlue).save(path, "PNG"));
        ASSERT_TRUE(OpenAndWait(path));
        form->EffectRuns().previewTimer->stop();
        ASSERT_TRUE(WaitForEffectWorkers(10000));
    }
    bool RingShown() { return SameColour(PaneShows(pane, kRingTop), kRing, 40); }
    // The pane's picture when it shows nothing.
    QRgb Nothing() const { return ThemeColor(0xFF314158); }
    // A preview of `percent` in progress, as the engine shows it.
    void PreviewInProgress(int percent) {
        form->Host().SetProgressPercent(percent);
        form->Host().ShowPreviewPercent(percent);
    }

    QTemporaryDir files;
    PreviewPaneBox* pane = nullptr;
};

TEST_F(PreviewPaneStatesTest, AtFirstStartTheCatalogueHighlightsTheEffectTheParametersShow) {
    form->Lifetime().FinishStartUp();
    if (form->Lifetime().fullScreenTimer) form->Lifetime().fullScreenTimer->stop();
    QCoreApplication::processEvents();
    const int selected = form->Selection().selectedEffectNumber;
    ASSERT_EQ(selected, 300);
    // Exactly the selected effect's category is open, with the effect current and the
    // accent bar beside its item.
    CategoryLists& categories = form->Categories();
    int highlighted = -1;
    for (int k = 0; k < CategoryLists::kCount; ++k) {
        QListWidget* list = categories.lists[size_t(k)];
        if (!categories.IsOpen(k)) continue;
        EXPECT_EQ(highlighted, -1) << "two categories open";
        ASSERT_TRUE(list->isVisible());
        ASSERT_GE(list->currentRow(), 0);
        highlighted = (k + 1) * 100 + list->currentRow();
        auto* accent = form->findChild<QWidget*>("effectAccentBar");
        ASSERT_NE(accent, nullptr);
        EXPECT_TRUE(accent->isVisible());
        const QRect item = list->visualItemRect(list->currentItem());
        const int itemMiddle = list->viewport()->mapTo(accent->parentWidget(), item.center()).y();
        EXPECT_NEAR(accent->geometry().center().y(), itemMiddle, 2);
    }
    EXPECT_EQ(highlighted, selected);
}

TEST_F(PreviewPaneStatesTest, ChoosingAnEffectDropsThePreviousPreviewAndItsRing) {
    SetTestEffectProc(kStandIn, GreenEffect);
    OpenHalves();
    form->Chooser().Select(kStandIn);
    form->EffectRuns().PreviewTick();
    ASSERT_TRUE(ServeUntil([&] { return SameColour(PaneShows(pane, {50, 112}), kGreen); }));
    // A later preview of it in progress; then an effect with no routine is chosen.
    PreviewInProgress(40);
    ASSERT_TRUE(RingShown());
    ASSERT_EQ(FindEffectProc(kUnbuilt), nullptr);
    form->Chooser().Pick(kUnbuilt / 100, kUnbuilt % 100);
    EXPECT_EQ(messages, QStringList{"This effect is not available yet."});
    // Nothing shown, no ring: neither now nor once its preview timer has ticked.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_TRUE(SameColour(PaneShows(pane, {50, 112}), Nothing())) << pass;
        EXPECT_TRUE(SameColour(PaneShows(pane, {180, 180}), Nothing())) << pass;
        EXPECT_FALSE(RingShown()) << pass;
        EXPECT_TRUE(form->Preview().percentLabel->isHidden()) << pass;
        form->EffectRuns().PreviewTick();
        ASSERT_TRUE(WaitForEffectWorkers(10000));
        QCoreApplication::processEvents();
    }
    // A built effect chosen again: at once its region as it stands (no other effect's
    // picture), then its own preview.
    form->Chooser().Select(kStandIn);
    EXPECT_TRUE(SameColour(PaneShows(pane, {50, 112}), kRed));
    EXPECT_TRUE(SameColour(PaneShows(pane, {200, 200}), kBlue));
    form->EffectRuns().PreviewTick();
    EXPECT_TRUE(ServeUntil([&] { return SameColour(PaneShows(pane, {50, 112}), kGreen); }));
}

TEST_F(PreviewPaneStatesTest, APausedRunShowsNoRingAndAnInterruptedOneLeavesNone) {
    OpenHalves();
    // One pool thread, as on two processors: the run holds it, and the pane's scaled
    // drawing must not wait for it.
    const OnePoolThread onePoolThread;
    form->Chooser().Select(kStandIn);
    SetTestEffectProc(kStandIn, EndlessShowingEffect);
    form->EffectRuns().Apply();
    // The run shows its progress in the pane.
    ASSERT_TRUE(ServeUntil([&] { return g_inside.load() && RingShown(); }));
    bool ringWhilePaused = true, labelWhilePaused = true;
    form->EffectRuns().runPauseDialog = [&](PauseDialog*) {
        // What the run queued before it stopped lands meanwhile.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ringWhilePaused = RingShown();
        labelWhilePaused = !form->Preview().percentLabel->isHidden();
        return int(PauseDialog::Abort);
    };
    form->EffectRuns().PauseClick();
    EXPECT_FALSE(ringWhilePaused);
    EXPECT_FALSE(labelWhilePaused);
    ASSERT_TRUE(ServeUntil([&] { return !form->Runs().IsEffectRunning() && ActiveEffectWorkers() == 0; }));
    for (int k = 0; k < 20; ++k) QCoreApplication::processEvents();
    EXPECT_FALSE(RingShown());
    EXPECT_TRUE(form->Preview().percentLabel->isHidden());
}

TEST_F(PreviewPaneStatesTest, AfterUndoThePaneKeepsAPictureAtOnce) {
    SetTestEffectProc(kStandIn, GreenEffect);
    OpenHalves();
    form->Chooser().Select(kStandIn);
    form->EffectRuns().PreviewTick();
    ASSERT_TRUE(ServeUntil([&] { return SameColour(PaneShows(pane, {50, 112}), kGreen); }));
    form->EffectRuns().Apply();
    ASSERT_TRUE(ServeUntil([&] { return !form->Runs().IsEffectRunning() && ActiveEffectWorkers() == 0; }));
    form->Pictures().history->Flush();
    ASSERT_TRUE(form->Pictures().history->CanUndo());
    const SharedPicture source = form->Pictures().source;
    const int generation = form->Runs().previewGeneration;
    form->EffectRuns().previewTimer->stop();
    const QImage shown = pane->Shown();

    // Undoing the applied effect leaves the source as it was: the preview of the
    // highlighted effect on it stays, and no new one starts over it.
    form->Stage().Undo();
    EXPECT_EQ(form->Pictures().source, source);
    EXPECT_EQ(form->Runs().previewGeneration, generation);
    EXPECT_FALSE(form->EffectRuns().previewTimer->isActive());
    EXPECT_EQ(pane->Shown(), shown);
    EXPECT_TRUE(SameColour(PaneShows(pane, {50, 112}), kGreen));

    // Undoing a change of the source: the restored picture's region shows at once.
    form->Stage().Redo();
    form->Geometry().TurnRight();
    form->Pictures().history->Flush();
    form->EffectRuns().previewTimer->stop();
    form->Host().ShowPreviewResult(QImage());
    form->Stage().Undo();
    ASSERT_EQ(form->Pictures().source->size(), QSize(600, 400));
    EXPECT_TRUE(SameColour(PaneShows(pane, {50, 112}), kRed));
    EXPECT_TRUE(SameColour(PaneShows(pane, {200, 200}), kBlue));
}

} // namespace
} // namespace tq
