// The fine-rotation tool on the real main window: box and track in step, previews,
// Cancel, Apply from the unturned base, Auto straightening.
#include "main_window_test_support.h"

#include "app/canvas_box.h"
#include "app/fine_rotate_window.h"
#include "engine/picture_rotation.h"
#include "workspace/image_history.h"

#include <QDoubleSpinBox>
#include <QFile>
#include <QPushButton>
#include <QSlider>

#include <cmath>

namespace tq {
namespace {

// Colours each pixel by its position, so a turn, a shift or a wrong base shows up when pixels are
// compared: x = 2, y = 1 gives (10, 3, 4). qRgb sets full alpha, so the premultiplied format
// stores these values unchanged.
QImage Pattern(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x * 5 % 256, y * 3 % 256, (x + 2 * y) % 256));
    return img;
}

class FineRotateTest : public testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ShowSettled();
        win = form->FineRotateWindow;
        ASSERT_NE(win, nullptr);
    }
    // Hands one picture to the result, the source and the canvas alike, with no file loaded. The
    // tests can therefore compare against the very handle they passed in.
    void Show(const ISkImage& picture) {
        form->VUvImage = form->VUvSourceImage = picture;
        form->SkPaintBox1->SetPictures(picture, picture);
    }
    int HistoryCount() {
        form->FHistory->Flush();
        return form->FHistory->Count();
    }
    // Apply and wait for its landing.
    bool ApplyAndWait() {
        // Read before the click, since the landing is recognised by the count alone. An Apply that
        // adds no state, or two at once, runs into ServeUntil's ten-second bound and returns
        // false.
        const int history = HistoryCount();
        win->FineRotateApplyButton->click();
        return ServeUntil([&] { return HistoryCount() == history + 1; });
    }
    TFineRotateWindow* win = nullptr;
};

TEST_F(FineRotateTest, TheBoxAndTheTrackStayInStep) {
    Show(MakeImage(Pattern(60, 40)));
    form->LabelFineRotateClick();
    ASSERT_TRUE(win->isVisible());
    // The track counts tenths of a degree and the box hundredths: 2.34 puts the track on 23, yet
    // the angle stays 2.34 and is not pulled back to the track's 2.3.
    win->FineRotateAngleBox->setValue(2.34);
    EXPECT_EQ(win->TrackValue(), 23);
    EXPECT_DOUBLE_EQ(win->Angle(), 2.34);
    win->FineRotateTrack->setValue(-125);
    EXPECT_DOUBLE_EQ(win->FineRotateAngleBox->value(), -12.5);
    EXPECT_DOUBLE_EQ(win->Angle(), -12.5);
    // A change asks for the full-quality preview a moment later.
    EXPECT_TRUE(form->FineRotateRefineTimer->isActive());
}

TEST_F(FineRotateTest, TwoThenThreeDegreesTurnTheBaseByThree) {
    const ISkImage base = MakeImage(Pattern(120, 80));
    Show(base);
    form->LabelFineRotateClick();
    win->FineRotateTrack->setValue(20);
    ASSERT_TRUE(ApplyAndWait());
    EXPECT_FALSE(win->isVisible());
    EXPECT_EQ(form->VUvImage->size(), RotatedSize(120, 80, 2.0f, false));
    // Reopened: the applied angle is on the track, and 3 degrees start from the base.
    form->LabelFineRotateClick();
    EXPECT_EQ(win->TrackValue(), 20);
    win->FineRotateTrack->setValue(30);
    ASSERT_TRUE(ApplyAndWait());
    // The expected picture is one single turn of the untouched base. Turning the 2 degree result
    // further would resample it a second time and give other pixels, so the comparison goes by
    // pixel and not only by size.
    const ISkImage expected = RotateImageFine(base, 3.0f, false, false);
    ASSERT_EQ(form->VUvImage->size(), expected->size());
    EXPECT_EQ(*form->VUvImage, *expected);
    EXPECT_EQ(*form->VUvSourceImage, *expected);
}

TEST_F(FineRotateTest, ATinyAngleChangesNothingButOneHistoryStep) {
    const ISkImage picture = MakeImage(Pattern(60, 40));
    Show(picture);
    form->LabelFineRotateClick();
    win->FineRotateAngleBox->setValue(0.0);
    ASSERT_TRUE(ApplyAndWait());
    // Compares the handles, not the pixels: at an angle of zero the window has to keep the same
    // picture object, although Apply still adds its history state.
    EXPECT_EQ(form->VUvImage, picture);
    EXPECT_EQ(form->VUvSourceImage, picture);
}

TEST_F(FineRotateTest, CancelAfterAPreviewBringsTheEntryPicturesBack) {
    const ISkImage picture = MakeImage(Pattern(200, 100));
    Show(picture);
    // Taken before the tool opens, as the reference for both the preview and the view after
    // Cancel.
    const QPointF centre = form->SkPaintBox1->View().ImageScreenRect().center();
    form->LabelFineRotateClick();
    win->FineRotateTrack->setValue(100);
    ASSERT_TRUE(ServeUntil([&] { return form->VUvImage != picture; }));
    EXPECT_EQ(form->VUvImage->size(), RotatedSize(200, 100, 10.0f, false));
    // The turned picture keeps the centre on the canvas.
    EXPECT_NEAR(form->SkPaintBox1->View().ImageScreenRect().center().x(), centre.x(), 1e-6);
    // Cancel is clicked only once no background worker is left, so what follows shows the effect
    // of Cancel alone and not of a preview still being computed.
    ASSERT_TRUE(ServeUntil([&] { return form->FBackgroundWorkers.load() == 0; }));
    win->FineRotateCancelButton->click();
    EXPECT_FALSE(win->isVisible());
    EXPECT_EQ(form->VUvImage, picture);
    EXPECT_NEAR(form->SkPaintBox1->View().ImageScreenRect().center().x(), centre.x(), 1e-6);
}

TEST_F(FineRotateTest, AutoStraightensATurnedScan) {
    const QString page = QStringLiteral("/work/shared/testdata/photos/page.png");
    // The test depends on a scan outside the source tree and is skipped, not failed, where that
    // file is absent.
    if (!QFile::exists(page)) GTEST_SKIP() << "no scanned page at " << page.toStdString();
    const ISkImage scan = MakeImage(QImage(page).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    for (double turn : {3.0, -7.5}) {
        Show(RotateImageFine(scan, float(turn), false, false));
        form->LabelFineRotateClick();
        win->FineRotateAutoButton->click();
        // Auto has to find the opposite turn: a page turned by 3 degrees needs about -3, one
        // turned by -7.5 about 7.5. The half degree allowed also covers any slant of the scan
        // itself.
        EXPECT_NEAR(win->Angle(), -turn, 0.5) << turn;
        win->FineRotateCancelButton->click();
    }
}

} // namespace
} // namespace tq
