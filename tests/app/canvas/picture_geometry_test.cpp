// Quarter turns and resizing on the real main window, and the resize panel in the
// window's side-panel host.
#include "main_window_test_support.h"
#include "app/panels/side_panel_host.h"

#include "app/canvas/canvas_box.h"
#include "app/dialogs/resize_panel.h"
#include "workspace/image_history.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QDoubleSpinBox>
#include <QPushButton>

#include <functional>
#include <vector>

namespace tq {
namespace {

// A w x h picture whose every pixel differs from its neighbours.
QImage Pattern(int w, int h) {
    // Red carries the column and green the row, so in the 7 x 4 picture of the turning test (red 0
    // to 42, green 0 to 33) each pixel is unique, and a mirrored or misplaced one breaks the
    // comparison. Beyond 37 columns or 24 rows the values wrap at 256.
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x * 7 % 256, y * 11 % 256, (x + y) % 256));
    return img;
}

QImage Flat(int w, int h, QRgb colour) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(colour);
    return img;
}

class GeometryTest : public testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ShowSettled();
    }
    // Puts the pictures in place without going through an open. The canvas is handed the same
    // shared pictures that the window holds, so both sides agree; a test that sets just one of the
    // two would leave the canvas showing something else.
    void Show(const QImage& result, const QImage& source) {
        form->Pictures().result = MakeImage(result);
        form->Pictures().source = MakeImage(source);
        form->Workspace().canvas->SetPictures(form->Pictures().result, form->Pictures().source);
    }
    // Looks the panel up afresh in the host's container instead of keeping a pointer, as the panel
    // goes away when it closes. The container itself can be null, which counts as no panel.
    ResizePanel* Panel() const { return form->SidePanels().Container() ? form->SidePanels().Container()->findChild<ResizePanel*>() : nullptr; }
    // Waits for two things: the host reporting closed and the panel object gone from the
    // container. Without the second, a following Panel() could still find the panel that is on its
    // way out.
    bool PanelClosed() {
        return ServeUntil([&] { return !form->SidePanels().IsOpen() && !Panel(); });
    }
    int HistoryCount() {
        form->Pictures().history->Flush();
        return form->Pictures().history->Count();
    }
};

TEST_F(GeometryTest, QuarterTurnsTransposeBothPicturesExactly) {
    const QImage result = Pattern(7, 4), source = Flat(7, 4, 0xFF102030);
    Show(result, source);
    const double zoom = form->Workspace().canvas->View().FZoomFactor;
    form->Geometry().TurnRight();
    EXPECT_EQ(form->Pictures().result->size(), QSize(4, 7));
    EXPECT_EQ(form->Pictures().source->size(), QSize(4, 7));
    // Clockwise: the top-left pixel goes to the top-right corner.
    EXPECT_EQ(form->Pictures().result->pixel(3, 0), result.pixel(0, 0));
    // The turn swaps width and height but must leave the zoom as it was, so the factor is compared
    // exactly with the one read before turning.
    EXPECT_EQ(form->Workspace().canvas->View().FZoomFactor, zoom);
    EXPECT_TRUE(form->Pictures().unsavedChanges);
    // Three more: back to the start; a left turn undoes a right one.
    for (int i = 0; i < 3; ++i) form->Geometry().TurnRight();
    // This is the fourth right turn, 360 degrees in all. The comparison is between pixels and not
    // pointers, since each turn may yield a new picture.
    EXPECT_EQ(*form->Pictures().result, result);
    EXPECT_EQ(*form->Pictures().source, source);
    form->Geometry().TurnLeft();
    // Anticlockwise, the top-left pixel goes to the bottom-left corner, which is (0, 6) in the 4 x
    // 7 picture.
    EXPECT_EQ(form->Pictures().result->pixel(0, 6), result.pixel(0, 0));
    form->Geometry().TurnRight();
    EXPECT_EQ(*form->Pictures().result, result);
    // One entry per turn: 1 + 3 to the right, 1 to the left and 1 to the right again make 6. Show
    // itself adds none.
    EXPECT_EQ(HistoryCount(), 6);
}

TEST_F(GeometryTest, ASecondTurnWhileOneIsPendingIsIgnored) {
    Show(Pattern(6, 3), Pattern(6, 3));
    std::vector<std::function<void(const SharedPicture&)>> pending;
    form->VectorResult().rotateAsync = [&](const SharedPicture&, double angle, bool crop,
                                           std::function<void(const SharedPicture&)> done) {
        EXPECT_EQ(angle, 90);
        EXPECT_FALSE(crop);
        pending.push_back(std::move(done));
    };
    form->Geometry().TurnRight();
    form->Geometry().TurnRight();
    ASSERT_EQ(pending.size(), 1u);
    // The result is still 6 x 3: nothing is turned until the rendering arrives.
    EXPECT_EQ(form->Pictures().result->size(), QSize(6, 3));
    // The vector side's rendering becomes the result; the source is turned.
    const SharedPicture rendered = MakeImage(Flat(3, 6, 0xFFFF0000));
    pending[0](rendered);
    // Pointers are compared here: the delivered picture itself is taken over, not a turned copy of
    // the old result.
    EXPECT_EQ(form->Pictures().result, rendered);
    EXPECT_EQ(form->Pictures().source->size(), QSize(3, 6));
    EXPECT_FALSE(form->Geometry().turnPending);
}

TEST_F(GeometryTest, TheResizePanelResamplesToTheConfirmedSize) {
    struct Case {
        const char* name;
        bool lock;
        int width, height;  // typed; height -1: left to the panel
        QSize expected;
    } cases[] = {
        {"lock off, square", false, 400, 400, QSize(400, 400)},
        {"lock on, width only", true, 400, -1, QSize(400, 300)},
    };
    for (const Case& c : cases) {
        Show(Flat(4000, 3000, 0xFF336699), Flat(4000, 3000, 0xFF996633));
        const int history = HistoryCount();
        form->Commands().Resize();
        ResizePanel* panel = Panel();
        ASSERT_NE(panel, nullptr) << c.name;
        EXPECT_TRUE(form->SidePanels().IsOpen());
        EXPECT_EQ(panel->widthBox->value(), 4000);
        EXPECT_EQ(panel->widthPercentBox->value(), 100);
        EXPECT_TRUE(panel->widthPercentBox->hasFocus() || !form->isActiveWindow());
        // The lock is set before the width because the panel works out the height when the width
        // changes: 400 of 4000 gives 300 of 3000. With the lock off the height has to be typed as
        // well.
        panel->chkLockAspectRatio->setChecked(c.lock);
        panel->widthBox->setValue(c.width);
        if (c.height >= 0) panel->heightBox->setValue(c.height);
        EXPECT_EQ(panel->heightBox->value(), c.expected.height()) << c.name;
        panel->OKButton->click();
        ASSERT_TRUE(ServeUntil([&] { return form->Pictures().result->size() == c.expected; })) << c.name;
        EXPECT_EQ(form->Pictures().source->size(), c.expected) << c.name;
        // The point (200, 150) lies inside both expected sizes. Result and source have different
        // colours, so a resize that fed one picture into both would show.
        EXPECT_EQ(form->Pictures().result->pixel(200, 150), 0xFF336699) << c.name;
        EXPECT_EQ(form->Pictures().source->pixel(200, 150), 0xFF996633) << c.name;
        EXPECT_TRUE(PanelClosed()) << c.name;
        // The worker count has to be back at zero before the history is read and before the next
        // case replaces the pictures, or work from this case could run into that one.
        EXPECT_TRUE(ServeUntil([&] { return form->Runs().backgroundWorkers.load() == 0; }));
        EXPECT_EQ(HistoryCount(), history + 1) << c.name;
    }
}

TEST_F(GeometryTest, ASizeOfZeroOrCancelOnlyClosesThePanel) {
    Show(Flat(40, 30, 0xFF336699), Flat(40, 30, 0xFF336699));
    // Kept to compare pointers, which also catches a resize that produced an equal picture.
    const SharedPicture before = form->Pictures().result;
    for (const char* how : {"zero", "cancel", "escape"}) {
        form->Commands().Resize();
        ResizePanel* panel = Panel();
        ASSERT_NE(panel, nullptr) << how;
        if (QString(how) == "zero") {
            panel->chkLockAspectRatio->setChecked(false);
            panel->widthBox->setValue(0);
            panel->OKButton->click();
        } else if (QString(how) == "cancel") {
            panel->CancelButton->click();
        } else {
            // The key goes straight to the panel, so this case does not depend on which widget has
            // the focus.
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(panel, &esc);
        }
        EXPECT_TRUE(PanelClosed()) << how;
        EXPECT_EQ(form->Pictures().result, before) << how;
    }
}

TEST_F(GeometryTest, OnePanelAtATimeAndNoneWithoutAPictureOrWhileAnEffectRuns) {
    form->Commands().Resize();
    EXPECT_FALSE(form->SidePanels().IsOpen());  // no picture
    Show(Flat(40, 30, 0xFF336699), Flat(40, 30, 0xFF336699));
    // A number other than -1 marks an effect as running; -1 below makes the window idle again.
    form->Runs().currentEffectNumber = 301;
    form->Commands().Resize();
    EXPECT_FALSE(form->SidePanels().IsOpen());
    form->Runs().currentEffectNumber = -1;
    form->Commands().Resize();
    ResizePanel* first = Panel();
    ASSERT_NE(first, nullptr);
    form->Commands().Resize();
    // Counts all the panels in the container, because Panel() returns one match and would not
    // notice a second.
    EXPECT_EQ(form->SidePanels().Container()->findChildren<ResizePanel*>().size(), 1);
    // The host covers the window, with the snapshot behind the panel.
    EXPECT_EQ(form->SidePanels().Container()->geometry(), form->rect());
    EXPECT_NE(form->SidePanels().Container()->findChild<QWidget*>("overlayBackdrop"), nullptr);
    first->CancelButton->click();
    EXPECT_TRUE(PanelClosed());
}

TEST_F(GeometryTest, AResizeLandingForReplacedPicturesIsDropped) {
    Show(Flat(400, 300, 0xFF336699), Flat(400, 300, 0xFF336699));
    std::vector<std::function<void()>> held;
    // Holds the job back so that the pictures can be replaced between the request and its
    // completion. The worker is counted from the request on, which is why the count is already 1
    // while the job waits.
    form->Geometry().runResizeJob = [&](std::function<void()> job) { held.push_back(std::move(job)); };
    form->Geometry().Resize(100, 100);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(form->Runs().backgroundWorkers.load(), 1);
    Show(Flat(50, 50, 0xFF00FF00), Flat(50, 50, 0xFF00FF00));
    const SharedPicture replaced = form->Pictures().result;
    held[0]();
    // The count returning to zero tells that the job has been dealt with to its end; checking the
    // result earlier would pass even if a late delivery were about to overwrite it.
    ASSERT_TRUE(ServeUntil([&] { return form->Runs().backgroundWorkers.load() == 0; }));
    EXPECT_EQ(form->Pictures().result, replaced);
    // A size this machine cannot hold is refused before anything is made.
    form->Geometry().Resize(20000000, 20000000);
    // 20,000,000 squared is 4 x 10^14 pixels. The refusal comes before a job is queued, so the one
    // held from the first resize is still the sole entry.
    EXPECT_EQ(held.size(), 1u);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Image too large for available memory: "));
    EXPECT_EQ(form->Pictures().result, replaced);
}

} // namespace
} // namespace tq
