// The display copies of the real main window's canvas: zoom proxies drawn during a
// zoom gesture, sharp copies drawn once the view rests, landings that come too late,
// and closing the window while a copy is being built.
#include "main_window_test_support.h"

#include "canvas_test_support.h"

#include "app/canvas/canvas_box.h"
#include "app/canvas/canvas_copies.h"

#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <vector>

namespace tq {
namespace {

using testing::SameColour;
using testing::SendMouse;
using testing::SendWheel;
using testing::ShownAt;

constexpr QRgb kRed = 0xFFFF0000, kGreen = 0xFF00FF00;

QImage Flat(int w, int h, QRgb colour) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(colour);
    return img;
}

class CanvasCopiesTest : public testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(files.isValid());
        canvas = form->Workspace().canvas;
        form->show();
        // The window settles first: initialised, in full screen, refitted after that
        // resize. The gallery strip's repeated placing after it (whose repaints would
        // keep restarting the proxy timer for a while) is cut short.
        ASSERT_TRUE(ServeUntil([&] { return form->Lifetime().initialized && !form->Lifetime().fullScreenTimer && !form->Frame().refitTimer->isActive(); }));
        if (form->Lifetime().galleryFixTimer) form->Lifetime().galleryFixTimer->stop();
        form->Frame().refitTimer->stop();
    }
    void TearDown() override {
        // Held builds land before the window goes, so its teardown need not wait for them.
        if (form) ServeUntil([&] {
                RunHeldJobs();
                return form->Runs().backgroundWorkers.load() == 0;
            });
        MainWindowTest::TearDown();
    }
    // Opens a w x h picture of one colour (100 %, centred) and fits it.
    SharedPicture OpenFitted(int w, int h, QRgb colour) {
        const QString path = files.filePath(QStringLiteral("picture%1.png").arg(++opened));
        EXPECT_TRUE(Flat(w, h, colour).save(path, "PNG"));
        EXPECT_TRUE(OpenAndWait(path));
        form->Frame().refitTimer->stop();
        canvas->CalculateBestFitAndCenter();
        return form->Pictures().result;
    }
    // Build jobs are kept here until the test runs them (on the main thread).
    void HoldJobs() {
        canvas->Copies().RunInBackground = [this](CanvasCopies::Job job) { held.push_back(std::move(job)); };
    }
    void RunHeldJobs() {
        std::vector<CanvasCopies::Job> jobs;
        jobs.swap(held);
        for (auto& job : jobs) job();
    }
    // One paint pass now (into a grab: it does not wait for the window's exposure).
    void Paint() { canvas->grab(); }
    QPointF Centre() const { return QPointF(canvas->width() / 2.0, canvas->height() / 2.0); }
    const ZoomProxies& Proxies() const { return canvas->Copies().Proxies(); }
    const HqCopies& Hq() const { return canvas->Copies().SharpCopies(); }
    const SharedPicture& ResultCopy() const { return Hq().Copy(kHqResultSlot); }
    // The device-pixel size of the result picture on the canvas.
    QSize DisplayedSize() const {
        const QRectF r = canvas->View().ImageScreenRect();
        const double dpr = canvas->devicePixelRatioF();
        return QSize(int(std::lround(r.width() * dpr)), int(std::lround(r.height() * dpr)));
    }

    QTemporaryDir files;
    CanvasBox* canvas = nullptr;
    std::vector<CanvasCopies::Job> held;
    int opened = 0;
};

TEST_F(CanvasCopiesTest, AGestureDrawsTheProxyAndTheRestingViewTheSharpCopy) {
    const SharedPicture picture = OpenFitted(4000, 3000, kRed);
    ASSERT_LT(canvas->View().FZoomFactor, 0.5);
    // At rest the proxy is built 250 ms after the paint that missed it, and the sharp
    // copy for the displayed size lands and is drawn.
    Paint();
    ASSERT_TRUE(ServeUntil([&] {
        return Proxies().ProxyImageOwner() == picture && ResultCopy() && canvas->DrawnResult() == ResultCopy();
    }));
    const SharedPicture proxy = Proxies().ProxyImage();
    ASSERT_TRUE(proxy);
    EXPECT_GE(std::max(proxy->width(), proxy->height()), 1024);
    EXPECT_LE(std::max(proxy->width(), proxy->height()), 2048);
    EXPECT_EQ(Hq().Owner(kHqResultSlot), picture);
    EXPECT_TRUE(HqCacheFits(DisplayedSize().width(), DisplayedSize().height(), ResultCopy()));
    EXPECT_EQ(form->Runs().backgroundWorkers.load(), 0);
    EXPECT_TRUE(SameColour(ShownAt(canvas, Centre()), kRed));

    // A wheel notch starts a gesture: the proxy is drawn, nothing is built.
    SendWheel(canvas, Centre(), 120);
    ASSERT_TRUE(canvas->View().FZooming);
    Paint();
    EXPECT_EQ(canvas->DrawnResult(), proxy);
    EXPECT_FALSE(Hq().Building(kHqResultSlot));

    // Once the gesture has ended, a copy for the new size lands and is drawn.
    ASSERT_TRUE(ServeUntil([&] { return !canvas->View().FZooming; }));
    ASSERT_TRUE(ServeUntil([&] {
        const QSize target = DisplayedSize();
        return HqCacheFits(target.width(), target.height(), ResultCopy()) && canvas->DrawnResult() == ResultCopy();
    }));
    EXPECT_TRUE(SameColour(ShownAt(canvas, Centre()), kRed));

    // Panning at rest keeps the copy: same size, no new build.
    const SharedPicture copy = ResultCopy();
    SendMouse(canvas, QEvent::MouseButtonPress, Centre(), Qt::LeftButton, Qt::LeftButton);
    SendMouse(canvas, QEvent::MouseMove, Centre() + QPointF(30, 20), Qt::NoButton, Qt::LeftButton);
    SendMouse(canvas, QEvent::MouseButtonRelease, Centre() + QPointF(30, 20), Qt::LeftButton, Qt::NoButton);
    canvas->EndPointerWork();
    Paint();
    EXPECT_EQ(canvas->DrawnResult(), copy);
    EXPECT_FALSE(Hq().Building(kHqResultSlot));
}

TEST_F(CanvasCopiesTest, ThePictureItselfIsDrawnAtOneToOneAndWhileAnEffectRuns) {
    HoldJobs();
    const SharedPicture picture = OpenFitted(3000, 2000, kRed);
    // 100 %: drawn directly, no copy wanted.
    canvas->FullSizeAndCenter();
    Paint();
    EXPECT_EQ(canvas->DrawnResult(), picture);
    EXPECT_FALSE(Hq().Building(kHqResultSlot));
    EXPECT_TRUE(held.empty());
    // Fitted while an effect runs: drawn as it is, no copy is built.
    canvas->CalculateBestFitAndCenter();
    form->Runs().currentEffectNumber = 398;
    Paint();
    EXPECT_EQ(canvas->DrawnResult(), picture);
    EXPECT_FALSE(Hq().Building(kHqResultSlot));
    form->Runs().currentEffectNumber = -1;
    // The effect has ended: the copy is built now.
    Paint();
    EXPECT_TRUE(Hq().Building(kHqResultSlot));
    EXPECT_EQ(form->Runs().backgroundWorkers.load(), 1);
    RunHeldJobs();
    ASSERT_TRUE(ServeUntil([&] { return form->Runs().backgroundWorkers.load() == 0 && canvas->DrawnResult() == ResultCopy(); }));
}

TEST_F(CanvasCopiesTest, LandingsForAReplacedPictureAreNeverDrawn) {
    HoldJobs();
    const SharedPicture first = OpenFitted(3000, 2000, kRed);
    Paint();
    ASSERT_TRUE(Hq().Building(kHqResultSlot));
    // The proxy build starts 250 ms after that paint; it is held too.
    ASSERT_TRUE(ServeUntil([&] { return Proxies().Building(); }));
    ASSERT_EQ(held.size(), 2u);

    // The result picture is replaced (same size) while both builds run.
    const SharedPicture second = MakeImage(Flat(3000, 2000, kGreen));
    form->Host().SetCurrentImage(second);
    Paint();
    EXPECT_EQ(canvas->DrawnResult(), second);
    ASSERT_EQ(held.size(), 3u);  // and the source's copy, now that source and result differ
    RunHeldJobs();
    ASSERT_TRUE(ServeUntil([&] { return Hq().Owner(kHqResultSlot) == first && !Proxies().Building(); }));
    // The proxies made for the old picture were discarded; the old picture's copy is
    // kept under its own picture, but the canvas draws the new picture.
    EXPECT_EQ(Proxies().ProxyImage(), nullptr);
    EXPECT_EQ(Hq().Owner(kHqResultSlot), first);
    Paint();
    EXPECT_EQ(canvas->DrawnResult(), second);
    EXPECT_TRUE(SameColour(ShownAt(canvas, Centre()), kGreen));
    // The landing freed the slot: the copy of the new picture is built and drawn.
    ASSERT_TRUE(Hq().Building(kHqResultSlot));
    RunHeldJobs();
    ASSERT_TRUE(ServeUntil([&] { return Hq().Owner(kHqResultSlot) == second && canvas->DrawnResult() == ResultCopy(); }));
    EXPECT_TRUE(SameColour(ShownAt(canvas, Centre()), kGreen));
    // The new proxies follow at rest.
    ASSERT_TRUE(ServeUntil([&] {
        RunHeldJobs();
        return Proxies().ProxyImageOwner() == second;
    }));
}

TEST_F(CanvasCopiesTest, AGestureBeforeTheProxiesExistDrawsThePicture) {
    HoldJobs();
    const SharedPicture picture = OpenFitted(3000, 2000, kRed);
    Paint();
    SendWheel(canvas, Centre(), 120);
    Paint();
    EXPECT_EQ(canvas->DrawnResult(), picture);
    EXPECT_TRUE(SameColour(ShownAt(canvas, Centre()), kRed));
}

TEST_F(CanvasCopiesTest, ACloseWhileASharpCopyIsBuiltWaitsForItsLanding) {
    HoldJobs();
    OpenFitted(3000, 2000, kRed);
    Paint();
    ASSERT_TRUE(Hq().Building(kHqResultSlot));
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->Runs().closeRequested);
    RunHeldJobs();
    EXPECT_TRUE(ServeUntil([&] { return !form->isVisible(); }));
    EXPECT_EQ(form->Runs().backgroundWorkers.load(), 0);
}

TEST_F(CanvasCopiesTest, AFullResetDropsASharpCopyStillBeingBuilt) {
    HoldJobs();
    OpenFitted(3000, 2000, kRed);
    Paint();
    ASSERT_TRUE(Hq().Building(kHqResultSlot));
    ASSERT_EQ(form->Runs().backgroundWorkers.load(), 1);
    // The reset asks, goes ahead and no longer counts the build as work.
    form->Lifetime().FullReset();
    EXPECT_EQ(questions, QStringList{"Do you wish to do a full reset?"});
    EXPECT_FALSE(form->Pictures().result);
    EXPECT_EQ(form->Runs().backgroundWorkers.load(), 0);
    // Its late landing ends no count a second time and draws nothing.
    form->Runs().backgroundWorkers = 1;  // stands for other work running now
    RunHeldJobs();
    ASSERT_TRUE(ServeUntil([&] { return !Hq().Building(kHqResultSlot); }));
    EXPECT_EQ(form->Runs().backgroundWorkers.load(), 1);
    form->Runs().backgroundWorkers = 0;
    Paint();
    EXPECT_EQ(canvas->DrawnResult(), nullptr);
    // That other work, unlike a sharp copy, refuses the reset.
    OpenFitted(3000, 2000, kGreen);
    Paint();
    const int copies = canvas->Copies().CountedHqBuilds();
    form->Runs().backgroundWorkers = copies + 1;
    questions.clear();
    form->Lifetime().FullReset();
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_TRUE(form->Pictures().result);
    form->Runs().backgroundWorkers = copies;
}

TEST_F(CanvasCopiesTest, DestroyingTheWindowWhileAProxyIsBuiltIsSafe) {
    HoldJobs();
    OpenFitted(3000, 2000, kRed);
    Paint();
    ASSERT_TRUE(ServeUntil([&] { return Proxies().Building(); }));
    // The sharp copy lands; the proxy build is still out when the window goes.
    ASSERT_EQ(held.size(), 2u);
    held.front()();
    held.erase(held.begin());
    ASSERT_TRUE(ServeUntil([&] { return form->Runs().backgroundWorkers.load() == 0; }));
    form.reset();
    RunHeldJobs();
    QCoreApplication::processEvents();
    SUCCEED();
}

TEST_F(CanvasCopiesTest, DestroyingTheWindowWhileBuildsRunOnThePoolIsSafe) {
    OpenFitted(5000, 4000, kGreen);
    Paint();
    ASSERT_TRUE(ServeUntil([&] { return Proxies().Building(); }));
    form.reset();
    // The build ends after the window; its landing finds no canvas and is dropped.
    ASSERT_TRUE(ServeUntilPoolIdle());
    QCoreApplication::processEvents();
    SUCCEED();
}

} // namespace
} // namespace tq
