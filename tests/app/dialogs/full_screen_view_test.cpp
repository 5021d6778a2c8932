// The full-screen view: opened by a double click on the real window's canvas over
// its display, closed by a key release or a click, with its cached reduction.
#include "main_window_test_support.h"

#include "canvas_test_support.h"

#include "app/canvas/canvas_box.h"
#include "app/dialogs/full_screen_view.h"

#include <QKeyEvent>
#include <QScreen>

namespace tq {
namespace {

QImage Flat(int w, int h, QRgb colour) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(colour);
    return img;
}

TEST(FullScreenForm, TheReductionIsCachedForItsSize) {
    FullScreenView view(MakeImage(Flat(6000, 4000, 0xFF336699)));
    const SharedPicture first = view.ScaledImageFor(1500, 1000);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), QSize(1500, 1000));
    EXPECT_EQ(first->pixel(700, 500), 0xFF336699);
    EXPECT_EQ(view.ScaledImageFor(1500, 1000), first);
    // Another size is made anew; a target as large as the picture draws the picture.
    EXPECT_EQ(view.ScaledImageFor(750, 500)->size(), QSize(750, 500));
    EXPECT_EQ(view.ScaledImageFor(6000, 4000), view.Picture());
}

class FullScreenWindowTest : public testing::MainWindowTest {};

TEST_F(FullScreenWindowTest, ADoubleClickOnThePictureOpensItOverTheDisplay) {
    ShowSettled();
    form->Pictures().result = form->Pictures().source = MakeImage(Flat(300, 200, 0xFF336699));
    form->Workspace().canvas->SetPictures(form->Pictures().result, form->Pictures().source);
    int shown = 0;
    form->RunFullScreen = [&](FullScreenView& view) {
        ++shown;
        EXPECT_EQ(view.Picture(), form->Pictures().result);
        EXPECT_EQ(view.geometry(), form->screen()->geometry());
        view.show();
        // Releasing any key closes it, a modifier too.
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &release);
        EXPECT_FALSE(view.isVisible());
    };
    const QPointF at = testing::WidgetPointOfPixel(form->Workspace().canvas, 150, 100);
    testing::SendMouse(form->Workspace().canvas, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(form->Workspace().canvas->View().IsPanning());
}

} // namespace
} // namespace tq
