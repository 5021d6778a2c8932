// The crop tool on the real main window: opening, the frame and its pill, cutting
// both pictures, clipping, refusing an empty frame, cancelling.
#include "main_window_test_support.h"

#include "app/gallery/gallery_strip.h"

#include "app/canvas/canvas_box.h"
#include "app/canvas/crop_tool.h"
#include "workspace/image_history.h"

#include <QLabel>
#include <QToolButton>

namespace tq {
namespace {

// Each pixel encodes its own position, so comparing one pixel shows where a cut began. Red and
// green repeat every 256 pixels, so an error of exactly 256 would go unnoticed; smaller offsets
// change the colour.
QImage Pattern(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x % 256, y % 256, (x * 3 + y) % 256));
    return img;
}

// Runs the crop tool inside a real, settled main window. Show() puts pictures in place, the tests
// drive the tool through Toggle(), SetSelection() and its buttons, then read the form's pictures
// back.
class CropTest : public testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ShowSettled();
        tool = &form->Cropping().Tool();
        ASSERT_NE(tool, nullptr);
    }
    // Sets the pictures directly on the form and the canvas, without opening a file. Both must get
    // the same objects. The zoom is set before centring, so that Origin() afterwards matches that
    // zoom.
    void Show(const QImage& result, const QImage& source, double zoom) {
        form->Pictures().result = MakeImage(result);
        form->Pictures().source = MakeImage(source);
        form->Workspace().canvas->SetPictures(form->Pictures().result, form->Pictures().source);
        form->Workspace().canvas->View().FZoomFactor = zoom;
        form->Workspace().canvas->View().CenterImageInPaintBox();
    }
    QPointF Origin() const { return form->Workspace().canvas->View().ImageOrigin(); }
    // Flushes before counting, so that counts taken before and after a crop can be compared.
    int HistoryCount() {
        form->Pictures().history->Flush();
        return form->Pictures().history->Count();
    }
    // Points into the form, so it must not be used once the form is gone.
    CropTool* tool = nullptr;
};

TEST_F(CropTest, OpeningNeedsAPictureAndNoEffectAndASecondClickCloses) {
    form->Cropping().Toggle();
    EXPECT_FALSE(tool->IsOpen());
    Show(Pattern(40, 30), Pattern(40, 30), 1.0);
    // A number other than -1 stands for a running effect; -1 means none.
    form->Runs().currentEffectNumber = 301;
    form->Cropping().Toggle();
    EXPECT_FALSE(tool->IsOpen());
    form->Runs().currentEffectNumber = -1;
    form->Cropping().Toggle();
    EXPECT_TRUE(tool->IsOpen());
    EXPECT_FALSE(tool->selectionFrame->isHidden());
    EXPECT_FALSE(tool->CropToolbar->isHidden());
    EXPECT_TRUE(form->Gallery().strip->isHidden());
    // Compares the shared pointer later, not pixels: closing must leave the very same picture
    // object in place.
    const SharedPicture before = form->Pictures().result;
    form->Cropping().Toggle();
    EXPECT_FALSE(tool->IsOpen());
    EXPECT_TRUE(tool->selectionFrame->isHidden());
    EXPECT_TRUE(tool->FSizePill->isHidden());
    EXPECT_FALSE(form->Gallery().strip->isHidden());
    EXPECT_EQ(form->Pictures().result, before);
}

TEST_F(CropTest, ABigPictureIsFittedAndTheFirstFrameLiesOneUnitInside) {
    Show(Pattern(3000, 2000), Pattern(3000, 2000), 1.0);
    form->Cropping().Toggle();
    const CanvasView& view = form->Workspace().canvas->View();
    const QSizeF vp = view.ViewportSize();
    // The smaller ratio wins so that both sides fit: a 1500 x 900 viewport would give min(0.5,
    // 0.45) = 0.45.
    EXPECT_NEAR(view.FZoomFactor, std::min(vp.width() / 3000, vp.height() / 2000), 1e-12);
    const QRectF picture = view.ImageScreenRect();
    const QRectF frame = tool->Selection();
    // The frame starts on a whole canvas unit, so its left edge may be up to half a unit from the
    // exact inset.
    EXPECT_NEAR(frame.left(), picture.left() + 1, 0.5);
    EXPECT_NEAR(frame.right(), picture.right() - 1, 1.0);
    EXPECT_EQ(frame.left(), std::round(frame.left()));
    // The overlay covers the frame; the toolbar is centred over it.
    EXPECT_EQ(tool->Overlay->geometry(), tool->selectionFrame->geometry());
    EXPECT_NEAR(tool->CropToolbar->geometry().center().x(), tool->selectionFrame->geometry().center().x(), 1);
}

TEST_F(CropTest, TheFrameCutsBothPicturesAtZoomHalfAndThree) {
    struct Case {
        int w, h;
        double zoom;
        QPointF offset;  // frame's top-left from the picture's, canvas units
        QSizeF size;
        const char* pill;
        QRect cut;
    } cases[] = {
        {400, 300, 0.5, {10, 20}, {101, 61}, "202 x 122", QRect(20, 40, 202, 122)},
        {40, 30, 3.0, {6, 3}, {100, 50}, "33 x 16", QRect(2, 1, 33, 16)},
    };
    for (const Case& c : cases) {
        // The source is the mirrored result, so cutting the wrong picture into either one would
        // show in the pixel checks.
        const QImage result = Pattern(c.w, c.h), source = Pattern(c.w, c.h).mirrored(true, false);
        Show(result, source, c.zoom);
        const int history = HistoryCount();
        form->Cropping().Toggle();
        ASSERT_TRUE(tool->IsOpen()) << c.pill;
        EXPECT_EQ(form->Workspace().canvas->View().FZoomFactor, c.zoom) << c.pill;
        // Set after Toggle(), because opening places a first frame of its own and may refit the
        // picture, which moves the origin.
        tool->SetSelection(QRectF(Origin() + c.offset, c.size));
        EXPECT_EQ(tool->FSizePill->text(), c.pill);
        tool->applyButton->click();
        EXPECT_FALSE(tool->IsOpen()) << c.pill;
        ASSERT_EQ(form->Pictures().result->size(), c.cut.size()) << c.pill;
        ASSERT_EQ(form->Pictures().source->size(), c.cut.size()) << c.pill;
        EXPECT_EQ(form->Pictures().result->pixel(0, 0), result.pixel(c.cut.topLeft())) << c.pill;
        EXPECT_EQ(form->Pictures().source->pixel(5, 3), source.pixel(c.cut.topLeft() + QPoint(5, 3))) << c.pill;
        // One crop adds a single history entry, although it changes two pictures.
        EXPECT_EQ(HistoryCount(), history + 1) << c.pill;
    }
}

TEST_F(CropTest, AFramePartlyOffThePictureIsClippedToEachPicture) {
    // The source is smaller than the result (as after the gallery set another source).
    const QImage result = Pattern(200, 100), source = Pattern(120, 80);
    Show(result, source, 1.0);
    form->Cropping().Toggle();
    // At zoom 1 the frame spans x -30..120 and y 50..150, so it overhangs the result on the left
    // and at the bottom.
    tool->SetSelection(QRectF(Origin() + QPointF(-30, 50), QSizeF(150, 100)));
    tool->applyButton->click();
    // Result: x 0..120, y 50..100; source: x 0..120, y 50..80.
    EXPECT_EQ(form->Pictures().result->size(), QSize(120, 50));
    EXPECT_EQ(form->Pictures().source->size(), QSize(120, 30));
    // The clipped left edge becomes column 0, while the top stays at row 50.
    EXPECT_EQ(form->Pictures().result->pixel(0, 0), result.pixel(0, 50));
}

TEST_F(CropTest, AFrameOffThePictureCutsNothingAndCancelKeepsThePictures) {
    Show(Pattern(200, 100), Pattern(200, 100), 1.0);
    const SharedPicture before = form->Pictures().result;
    const int history = HistoryCount();
    form->Cropping().Toggle();
    // The frame starts at x 250, beyond the picture's width of 200, so nothing overlaps even
    // though its rows do.
    tool->SetSelection(QRectF(Origin() + QPointF(250, 10), QSizeF(40, 40)));
    tool->applyButton->click();
    EXPECT_EQ(form->Pictures().result, before);
    // A refused cut leaves the tool open, so the frame can still be moved or cancelled.
    EXPECT_TRUE(tool->IsOpen());
    tool->cancelButton->click();
    EXPECT_FALSE(tool->IsOpen());
    EXPECT_EQ(form->Pictures().result, before);
    EXPECT_EQ(HistoryCount(), history);
}

} // namespace
} // namespace tq
