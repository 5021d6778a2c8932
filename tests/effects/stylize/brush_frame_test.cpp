// The brushstroke frame painter and its background task (operation 900).
#include "effects/effect_test_pictures.h"
#include "effects/stylize/brush_frame.h"
#include "effects/stylize/brush_frame_task.h"
#include "core/picture_repository.h"
#include "engine/fake_host.h"
#include "gfx/image.h"
#include "gfx/random.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPainter>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

using namespace tq;
using tq::testing::Photo;

namespace {

// Five cells a row of 50 pixels (an atlas 250 wide), eight rows: dark slanted marks on white.
SharedPicture Atlas() {
    QImage a = MakeSurface(250, 400);
    a.fill(0xFFFFFFFFu);
    QPainter p(&a);
    p.setRenderHint(QPainter::Antialiasing);
    // Cell i sits at column i % 5, row i / 5; i = 39 is centred on (225, 375). The 40 x 12 mark
    // reaches about 20.9 pixels from its centre, under the 25 to the cell's edge, so no rotation
    // spills it into a neighbour.
    for (int i = 0; i < 40; ++i) {
        p.save();
        p.translate((i % 5) * 50 + 25, (i / 5) * 50 + 25);
        p.rotate(i * 9);
        p.fillRect(QRectF(-20, -6, 40, 12), QColor(20, 20, 20));
        p.restore();
    }
    // Painting has to end before the image is handed on as a shared picture.
    p.end();
    return MakeImage(a);
}

// The generator starts afresh from the seed on each call, so equal arguments must give equal
// results whatever ran before.
BrushFrameResult Paint(const SharedPicture& pic, uint32_t colour, int bw, int brush, uint32_t seed) {
    LcgRandom rng{seed};
    return PaintBrushFrame(pic, Atlas(), colour, bw, brush, rng);
}

// Records what the task hands back. The two counters are atomic so that the waiting test may read
// them whichever thread calls the worker hooks.
class FrameHost : public tq::testing::FakeHost {
public:
    std::atomic<int> begun{0}, ended{0};
    SharedPicture setSource;
    bool fitted = false, sourceChanged = false;
    void BeginBackgroundWorker() override { ++begun; }
    void EndBackgroundWorker() override { ++ended; }
    // Tests assign source directly, so setSource stays null until a picture has come through this
    // call.
    void SetSourceImage(const SharedPicture& image) override { source = setSource = image; }
    void CalculateBestFitAndCenter() override { fitted = true; }
    void SourceImageChanged() override { sourceChanged = true; }
};

// Lets the task's hand-overs run until it has ended (the deadline only guards a hang).
bool WaitForTask(FrameHost& host) {
    QDeadlineTimer guard(120000);
    while (host.ended.load() == 0 && !guard.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // ended may turn 1 while events are still queued; this last pass delivers them before the
    // caller checks the host.
    QCoreApplication::processEvents();
    // False after a timeout (0) and also when the worker was ended more than once.
    return host.ended.load() == 1;
}

} // namespace

TEST(BrushFrame, FramesThePictureWithABorderAndFadedStrokes) {
    const SharedPicture pic = Photo("coffee.png", 160);
    const int W = pic->width(), H = pic->height(), BW = 30, T = 24;  // brush 20: T = round(1.2 x 20)
    const BrushFrameResult r = Paint(pic, 0xFF2040A0u, BW, 20, 99);
    ASSERT_TRUE(r.framed);
    ASSERT_EQ(r.framed->size(), QSize(W + 2 * BW, H + 2 * BW));
    // With T = 24 the bands reach 18 pixels out at the top and left and 22 at the bottom and
    // right. A border of 30 thus keeps 12 and 8 bare outer pixels, and the probes lie within
    // those.
    const QImage& out = *r.framed;
    // Outside every band: the border colour. The bands reach 6 + T/2 beyond the
    // top and left edges and 10 + T/2 beyond the bottom and right ones.
    for (QPoint q : {QPoint(2, 2), QPoint(BW + W / 2, 3), QPoint(3, BW + H / 2), QPoint(W + 2 * BW - 3, BW + H / 2),
                     QPoint(BW + W / 2, H + 2 * BW - 2)})
        EXPECT_EQ(ConstRow(out, q.y())[q.x()], 0xFF2040A0u) << q.x() << "," << q.y();
    // Strokes were laid in the bands.
    int painted = 0;
    // Row 22 lies 8 pixels above the picture, inside the band's reach of 18. The strokes leave
    // gaps, so only a share of the row is required.
    for (int x = BW; x < BW + W; ++x) painted += ConstRow(out, BW - 8)[x] != 0xFF2040A0u;
    EXPECT_GT(painted, W / 4);
    // Farther than a band's thickness from every edge the picture is untouched.
    for (int y = T + 1; y < H - T - 1; ++y)
        for (int x = T + 1; x < W - T - 1; ++x)
            ASSERT_EQ(ConstRow(out, BW + y)[BW + x], ConstRow(*pic, y)[x]) << x << "," << y;
    // The plain frame: the border and its hole, one pixel over the picture's edge.
    EXPECT_EQ(ConstRow(r.plainFrame, BW)[BW + 5], 0xFF2040A0u);
    EXPECT_EQ(ConstRow(r.plainFrame, BW + 1)[BW + 5], 0u);
    EXPECT_FALSE(r.transparent);
}

TEST(BrushFrame, SameGeneratorStateGivesTheSamePicture) {
    const SharedPicture pic = Photo("chelsea.png", 90);
    const BrushFrameResult a = Paint(pic, 0xFFFFFFFFu, 12, 10, 5);
    const BrushFrameResult b = Paint(pic, 0xFFFFFFFFu, 12, 10, 5);
    // Only the seed differs here, which proves that the random draws reach the pixels.
    const BrushFrameResult c = Paint(pic, 0xFFFFFFFFu, 12, 10, 6);
    ASSERT_TRUE(a.framed && b.framed && c.framed);
    EXPECT_EQ(*a.framed, *b.framed);
    EXPECT_NE(*a.framed, *c.framed);
    // The script entry draws from the calling thread's generator in the same way.
    SetRandSeed(5);
    const SharedPicture s1 = PaintBrushstrokesFrame(pic, Atlas(), 0xFFFFFFFFu, 12, 10);
    // The first call has advanced the thread's generator; without this reset the second would
    // continue the sequence and paint other strokes.
    SetRandSeed(5);
    const SharedPicture s2 = PaintBrushstrokesFrame(pic, Atlas(), 0xFFFFFFFFu, 12, 10);
    EXPECT_EQ(*s1, *s2);
    EXPECT_EQ(*s1, *a.framed);
    // Without an atlas the same picture object comes back: handles are compared here, not pixels.
    EXPECT_EQ(PaintBrushstrokesFrame(pic, nullptr, 0xFFFFFFFFu, 12, 10), pic);
}

TEST(BrushFrame, PictureWithTransparencyGetsATransparentBorder) {
    QImage img = Photo("camera.png", 80)->copy();
    // One pixel of alpha 0x80 is enough to make the border transparent, although an opaque red is
    // asked for.
    reinterpret_cast<uint32_t*>(img.scanLine(40))[40] = 0x80404040u;
    const BrushFrameResult r = Paint(MakeImage(img), 0xFFFF0000u, 20, 8, 3);
    ASSERT_TRUE(r.framed);
    EXPECT_TRUE(r.transparent);
    EXPECT_EQ(ConstRow(*r.framed, 1)[1], 0u);
    EXPECT_EQ(ConstRow(*r.framed, r.framed->height() - 2)[r.framed->width() / 2], 0u);
    // Border width 0 keeps the picture's size.
    const BrushFrameResult none = Paint(Photo("camera.png", 80), 0xFF000000u, 0, 8, 3);
    ASSERT_TRUE(none.framed);
    EXPECT_EQ(none.framed->size(), QSize(80, 80));
}

TEST(BrushFrameTask, FramesTheWindowsPicturesAndFreesTheRunningNumber) {
    CreateRepository();
    // AddBrushstrokesFrame is given no host, so this one must exist before the call and outlive
    // the task.
    FrameHost host;
    host.current = Photo("camera.png", 60);
    host.source = Photo("coffee.png", 60);
    // scaled ignores the aspect ratio by default, so the source becomes 60 x 60 like the current
    // picture and both grow to 60 + 2 x 10 = 80.
    host.source = MakeImage(host.source->scaled(60, 60));
    AddBrushstrokesFrame(0xFF000000u, 10, 40);
    // No events have been processed yet, so the call itself must have claimed the effect number
    // before returning.
    EXPECT_EQ(host.currentEffect, 900);
    EXPECT_EQ(host.begun.load(), 1);
    ASSERT_TRUE(WaitForTask(host));
    EXPECT_EQ(host.currentEffect, -1);
    ASSERT_TRUE(host.current);
    EXPECT_EQ(host.current->size(), QSize(80, 80));
    ASSERT_TRUE(host.setSource);
    EXPECT_EQ(host.setSource->size(), QSize(80, 80));
    EXPECT_EQ(ConstRow(*host.setSource, 1)[1], 0xFF000000u);
    EXPECT_TRUE(host.fitted);
    EXPECT_TRUE(host.sourceChanged);
    // Two pictures are replaced, yet only one history step is taken.
    EXPECT_EQ(host.historySnapshots, 1);
    ASSERT_FALSE(host.progress.isEmpty());
    EXPECT_EQ(host.progress.first(), 0);
    EXPECT_EQ(host.progress.last(), 101);
    EXPECT_TRUE(host.failures.isEmpty());
}

TEST(BrushFrameTask, MissingPictureCancelAndFailureLeaveThePicturesAlone) {
    CreateRepository();
    {
        FrameHost host;  // no picture
        AddBrushstrokesFrame(0xFF000000u, 10, 40);
        ASSERT_TRUE(WaitForTask(host));
        EXPECT_EQ(host.currentEffect, -1);
        EXPECT_FALSE(host.current);
        // The run that framed a picture ends on 101 too, so this value marks the end of a run, not
        // success.
        EXPECT_EQ(host.progress.last(), 101);
    }
    {
        FrameHost host;
        const SharedPicture pic = Photo("camera.png", 60);
        host.current = host.source = pic;
        // The hook has to be in place before the task starts; it raises the cancel flag from
        // within the run.
        SetBrushFrameTaskHook([&host] { host.cancel = true; });
        AddBrushstrokesFrame(0xFF000000u, 10, 40);
        ASSERT_TRUE(WaitForTask(host));
        // The hook holds a reference to this block's host and must be cleared before the host is
        // destroyed, or a later task would write to a dead object.
        SetBrushFrameTaskHook({});
        EXPECT_EQ(host.current, pic);
        EXPECT_EQ(host.currentEffect, -1);
        // A cancelled run still ends the worker and frees the number, but it is not reported as a
        // failure.
        EXPECT_TRUE(host.failures.isEmpty());
    }
    {
        FrameHost host;
        const SharedPicture pic = Photo("camera.png", 60);
        host.current = host.source = pic;
        // The exception must not escape the task: the worker is still ended once, and the
        // exception's text arrives unchanged as the single failure.
        SetBrushFrameTaskHook([] { throw std::runtime_error("disk on fire"); });
        AddBrushstrokesFrame(0xFF000000u, 10, 40);
        ASSERT_TRUE(WaitForTask(host));
        SetBrushFrameTaskHook({});
        EXPECT_EQ(host.current, pic);
        EXPECT_EQ(host.currentEffect, -1);
        ASSERT_EQ(host.failures.size(), 1);
        EXPECT_EQ(host.failures.first(), "disk on fire");
    }
}
