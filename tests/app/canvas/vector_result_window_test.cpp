// The pending vector result on the real main window: undo, redo and the gallery bring
// its states back, turns, resizes and the fine rotation draw it again from the vectors,
// the canvas shows the vector view above 100 %, and a raster save without
// anti-aliasing writes the aliased re-render.
#include "fine_rotate_test_support.h"

#include "app/canvas/canvas_box.h"
#include "app/canvas/canvas_vector_view.h"
#include "app/gallery/gallery_strip.h"
#include "core/advanced_settings.h"
#include "core/debug_log.h"
#include "gfx/rotated_size.h"
#include "vector/pending_vector_result.h"
#include "vector/vector_rendering.h"
#include "workspace/gallery_store.h"
#include "workspace/image_history.h"
#include "workspace/picture_files.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

namespace tq {
namespace {

QImage Flat(int w, int h, QRgb colour) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(colour);
    return img;
}

// A red rectangle over the top left quarter of a white w x h result.
RegionList RedQuarter(int w, int h) {
    VectorLoop loop;
    loop.Start = {0, 0};
    std::vector<VectorSegment> s(3);
    s[0].P = {w / 2.0f, 0};
    s[1].P = {w / 2.0f, h / 2.0f};
    s[2].P = {0, h / 2.0f};
    loop.Segments = SharedArray<VectorSegment>(std::move(s));
    VectorRegion r;
    r.Color = 0xFFFF0000u;
    r.Loops = SharedArray<VectorLoop>({loop});
    return RegionList({r});
}

class VectorWindowTest : public testing::FineRotateWindowTest {
protected:
    void SetUp() override {
        FineRotateWindowTest::SetUp();
        TheVectorResult().Reset();
    }
    void TearDown() override {
        ServeUntilPoolIdle();
        TheVectorResult().Reset();
        FineRotateWindowTest::TearDown();
    }
    // The vector result drawn and shown as the result; it owns the picture.
    SharedPicture ShowVectorResult(int w, int h, const RegionList& regions) {
        const SharedPicture drawn =
            TheVectorResult().StoreVectorResult(regions, {}, w, h, 0xFFFFFFFFu, 0, VectorDrawMode{}, true);
        EXPECT_TRUE(drawn);
        Show(drawn, MakeImage(Flat(w, h, 0xFF808080)));
        return drawn;
    }
    bool Owns(const SharedPicture& picture) { return TheVectorResult().VectorResultMatchesImage(picture); }
};

TEST_F(VectorWindowTest, UndoRedoAndTheGalleryBringTheVectorResultBack) {
    Show(MakeImage(Flat(120, 80, 0xFF0000FF)));
    form->Pictures().SaveState();  // 1: no vector result
    ShowVectorResult(120, 80, RedQuarter(120, 80));
    form->Pictures().SaveState();  // 2: the vector result
    // Another effect's run: the pending result moves on to another state.
    TheVectorResult().ArchiveAndEmpty();
    TheVectorResult().StoreVectorResult(RedQuarter(60, 60), {}, 60, 60, 0, 0, VectorDrawMode{}, false);
    Show(MakeImage(Flat(120, 80, 0xFF00FF00)));
    form->Pictures().SaveState();  // 3: none
    form->Pictures().history->Flush();
    ServeUntil([&] { return form->Gallery().Store().Count() >= 3; });

    form->Stage().Undo();  // back to 2: a decoded copy, owning the restored state
    const SharedPicture two = form->Pictures().result;
    EXPECT_TRUE(Owns(two));
    EXPECT_EQ(TheVectorResult().State().VectWidth, 120);
    form->Stage().Undo();  // 1: nothing owned
    EXPECT_FALSE(TheVectorResult().Owner());
    form->Stage().Redo();  // 2 again
    EXPECT_TRUE(Owns(form->Pictures().result));
    form->Stage().Redo();  // 3
    EXPECT_FALSE(TheVectorResult().Owner());

    // The gallery kept the stamp of the vector picture: picking it brings it back.
    const GalleryStore& store = form->Gallery().Store();
    int withStamp = -1;
    for (int i = 0; i < store.Count(); ++i)
        if (store.VectStamp(i) > 0) withStamp = i;
    ASSERT_GE(withStamp, 0);
    const SharedPicture picked = store.Picture(withStamp);
    ASSERT_TRUE(picked);
    form->Stage().TakeResultWithVector(picked, store.VectStamp(withStamp));
    EXPECT_EQ(form->Pictures().result, picked);
    EXPECT_TRUE(Owns(picked));
}

TEST_F(VectorWindowTest, TurnsAndResizesAreDrawnAgainFromTheVectors) {
    ShowVectorResult(120, 80, RedQuarter(120, 80));
    form->Geometry().TurnRight();
    EXPECT_TRUE(form->Runs().IsBackgroundWorkRunning());  // the drawing counts until it lands
    ASSERT_TRUE(ServeUntil([&] { return form->Pictures().result->size() == QSize(80, 120); }));
    EXPECT_FALSE(form->Runs().IsBackgroundWorkRunning());
    const SharedPicture turned = form->Pictures().result;
    EXPECT_TRUE(Owns(turned));
    EXPECT_EQ(turned->pixel(70, 10), 0xFFFF0000u);  // the red quarter is now at the top right
    EXPECT_EQ(turned->pixel(10, 10), 0xFFFFFFFFu);

    form->Geometry().Resize(160, 240);
    ASSERT_TRUE(ServeUntil([&] { return form->Pictures().result->size() == QSize(160, 240); }));
    const SharedPicture resized = form->Pictures().result;
    EXPECT_TRUE(Owns(resized));
    EXPECT_EQ(TheVectorResult().State().VectWidth, 160);
    // Drawn from the vectors: the edge at x = 80 is sharp, not a resampled blur.
    EXPECT_EQ(resized->pixel(81, 20), 0xFFFF0000u);
    EXPECT_EQ(resized->pixel(78, 20), 0xFFFFFFFFu);

    // Undo brings back the unturned state, fitted to the picture shown.
    form->Pictures().history->Flush();
    form->Stage().Undo();
    EXPECT_TRUE(Owns(form->Pictures().result));
}

TEST_F(VectorWindowTest, FineRotationAppliesTheBasesVectorState) {
    const SharedPicture base = ShowVectorResult(120, 80, RedQuarter(120, 80));
    form->FineRotation().Toggle();
    ASSERT_EQ(form->FineRotation().state->FFineRotBaseVectStamp, TheVectorResult().BaseStamp());
    // Meanwhile another state is pending (an effect preview's archive, a script): the
    // apply brings the base's state back before turning it.
    TheVectorResult().StoreVectorResult(RedQuarter(30, 30), {}, 30, 30, 0, 0, VectorDrawMode{}, false);
    TheVectorResult().SetOwner(nullptr);
    win->FineRotateTrack->setValue(100);  // 10 degrees
    ASSERT_TRUE(ApplyAndWait());
    const SharedPicture result = form->Pictures().result;
    EXPECT_EQ(result->size(), RotatedSize(120, 80, 10.0f, win->FineRotateAutoCropCheck->isChecked()));
    EXPECT_TRUE(Owns(result));
    EXPECT_NE(result, base);
}

TEST_F(VectorWindowTest, AtFourHundredPercentTheCanvasShowsTheVectorView) {
    QTemporaryDir logDir;
    SetDebugLogFolderForTesting(logDir.path());
    SetDebugLogEnabledForTesting(true);
    // The raster shown is blue; the vector result it owns is a red quarter on white.
    const SharedPicture blue = MakeImage(Flat(120, 80, 0xFF0000FF));
    ShowVectorResult(120, 80, RedQuarter(120, 80));
    TheVectorResult().SetOwner(blue);
    Show(blue);
    CanvasBox& canvas = *form->Workspace().canvas;
    CanvasView& view = canvas.View();
    view.ApplyZoomAt(4.0, QPointF(0, 0), 0.5);
    view.SettleZoom();
    auto* vectorView = canvas.findChild<CanvasVectorView*>();
    ASSERT_NE(vectorView, nullptr);
    canvas.repaint();
    EXPECT_TRUE(vectorView->Cache().VectorViewPending());
    EXPECT_TRUE(vectorView->FVectViewTimer->isActive());
    ASSERT_TRUE(ServeUntil([&] { return vectorView->Cache().VectorViewVersion() > 0; }));
    const QImage shown = canvas.grab().toImage();
    // The picture's top left corner on the canvas, and a point in its red quarter.
    const QRectF r = view.ImageScreenRect();
    const QPointF red = r.topLeft() - view.ViewportPos() + QPointF(40, 40);
    ASSERT_TRUE(shown.rect().contains(red.toPoint()));
    EXPECT_EQ(shown.pixel(red.toPoint()), 0xFFFF0000u);
    // At 100 % the raster again, and the view is dropped.
    view.ApplyZoomAt(1.0, QPointF(0, 0), 0.5);
    view.SettleZoom();
    canvas.repaint();
    EXPECT_FALSE(vectorView->Cache().ViewImage());

    // A view that cannot fit the budget even without margin is not built; the log says so.
    QFile log(DebugLogFileName());
    vectorView->Cache().ClearVectorView();
    QImage device(9000, 4, QImage::Format_ARGB32_Premultiplied);  // wider than 8192 device pixels
    {
        QPainter p(&device);
        EXPECT_FALSE(vectorView->Cache().DrawVectorView(p, QRectF(0, 0, 20000, 20000)));
    }
    EXPECT_TRUE(vectorView->Cache().VectorViewPending());
    vectorView->VectViewTimerTimer();
    EXPECT_FALSE(vectorView->Cache().VectorViewPending());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains("VectorView: requested at zoom 4.00")) << text.toStdString();
    EXPECT_TRUE(text.contains("VectorView: raster built in ")) << text.toStdString();
    EXPECT_TRUE(text.contains("VectorView: build not started (none pending, one running, or over budget)"))
        << text.toStdString();
    SetDebugLogEnabledForTesting(false);
    SetDebugLogFolderForTesting(QString());
}

TEST_F(VectorWindowTest, AJpegSavedWithoutAntiAliasingIsTheAliasedReRender) {
    // A slanted edge: anti-aliased and aliased drawings differ along it.
    VectorLoop loop;
    loop.Start = {5.3f, 3.1f};
    std::vector<VectorSegment> s(2);
    s[0].P = {110.7f, 20.2f};
    s[1].P = {30.4f, 75.9f};
    loop.Segments = SharedArray<VectorSegment>(std::move(s));
    VectorRegion region;
    region.Color = 0xFF2040C0u;
    region.Loops = SharedArray<VectorLoop>({loop});
    const SharedPicture shown = ShowVectorResult(120, 80, RegionList({region}));
    const QImage aliased = *RenderVectorResultToImage(TheVectorResult(), 120, 80, false);
    ASSERT_NE(aliased, *shown);

    QTemporaryDir folder;
    const QString path = folder.filePath("v.jpg");
    form->UserPrompts().runModal = [](QDialog& dialog) {
        dialog.findChild<QComboBox*>("FormatCombo")->setCurrentIndex(0);  // JPEG
        return int(QDialog::Accepted);
    };
    form->UserPrompts().saveFileDialog = [&](const QString&, const QString&, const QString&) { return path; };
    form->Options().svgAntiAlias = false;
    form->Saving().Save();
    ASSERT_TRUE(QFile::exists(path));
    // What the encoder makes of the aliased drawing, against what it makes of the shown one.
    const QString aliasedPath = folder.filePath("aliased.jpg"), shownPath = folder.filePath("shown.jpg");
    EncodeImageToFile(MakeImage(aliased), aliasedPath, AdvJpegQuality, AdvDpi);
    EncodeImageToFile(shown, shownPath, AdvJpegQuality, AdvDpi);
    EXPECT_TRUE(messages.isEmpty());
    const QImage saved = QImage(path).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(saved, QImage(aliasedPath).convertToFormat(QImage::Format_RGB32));
    EXPECT_NE(saved, QImage(shownPath).convertToFormat(QImage::Format_RGB32));
}

// A picture with a vector result is offered the SVG row too, proposed with ".svg", and
// the file is written.
TEST_F(VectorWindowTest, TheSvgRowAndNameComeWithTheVectorResult) {
    ShowVectorResult(120, 80, RedQuarter(120, 80));
    ASSERT_TRUE(form->VectorResult().saveSvg);
    int rows = -1;
    form->UserPrompts().runModal = [&](QDialog& dialog) {
        rows = dialog.findChild<QComboBox*>("FormatCombo")->count();
        return int(QDialog::Accepted);
    };
    QTemporaryDir folder;
    QString proposed;
    form->UserPrompts().saveFileDialog = [&](const QString&, const QString& name, const QString&) {
        proposed = name;
        return folder.filePath("v.svg");
    };
    form->Saving().Save();
    EXPECT_EQ(rows, 4);
    EXPECT_TRUE(proposed.endsWith(".svg")) << proposed.toStdString();
    EXPECT_TRUE(messages.isEmpty());
    QFile written(folder.filePath("v.svg"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"80\""));
}

TEST_F(VectorWindowTest, TheCleanUpTickCopiesAResultOverBorrowedPixels) {
    QImage memory = Flat(40, 30, 0xFF336699);
    const SharedPicture borrowed =
        WrapPixels(reinterpret_cast<const uint32_t*>(memory.constBits()), 40, 30, static_cast<int>(memory.bytesPerLine()));
    ASSERT_FALSE(OwnsPixels(borrowed));
    TheVectorResult().StoreVectorResult(RedQuarter(40, 30), {}, 40, 30, 0, 0, VectorDrawMode{}, false);
    TheVectorResult().SetOwner(borrowed);
    Show(borrowed);
    form->CleanUpTick();
    const SharedPicture own = form->Pictures().result;
    ASSERT_NE(own, borrowed);
    EXPECT_TRUE(OwnsPixels(own));
    EXPECT_EQ(*own, *borrowed);
    EXPECT_TRUE(Owns(own));  // the vector result goes with it
    form->CleanUpTick();
    EXPECT_EQ(form->Pictures().result, own);  // once
}

} // namespace
} // namespace tq

namespace tq {
namespace {

// Screenshots (only with TM_SHOT_OUT set): a curved vector result at 400 %, first the
// enlarged raster the canvas shows while no view is built, then the vector view.
TEST_F(VectorWindowTest, ScreenshotsOfTheVectorViewAtFourHundredPercent) {
    const QString out = qEnvironmentVariable("TM_SHOT_OUT");
    if (out.isEmpty()) GTEST_SKIP() << "TM_SHOT_OUT not set";
    VectorLoop blob;
    blob.Start = {20, 60};
    std::vector<VectorSegment> s(3);
    s[0] = {true, {30, 5}, {90, 5}, {100, 40}};
    s[1] = {true, {110, 75}, {60, 78}, {45, 70}};
    s[2] = {true, {30, 64}, {20, 70}, {20, 60}};
    blob.Segments = SharedArray<VectorSegment>(s);
    VectorRegion region;
    region.Color = 0xFFD04020u;
    region.Color2 = 0xFF2060D0u;
    region.GradFrom = {20, 20};
    region.GradTo = {100, 70};
    region.Loops = SharedArray<VectorLoop>({blob});
    const SharedPicture shown = ShowVectorResult(120, 80, RegionList({region}));
    CanvasBox& canvas = *form->Workspace().canvas;
    CanvasView& view = canvas.View();
    view.ApplyZoomAt(4.0, QPointF(canvas.width() / 2.0, canvas.height() / 2.0), 0.5);
    view.SettleZoom();
    auto* vectorView = canvas.findChild<CanvasVectorView*>();
    ASSERT_NE(vectorView, nullptr);
    vectorView->FVectViewTimer->stop();
    vectorView->Cache().ClearVectorView();
    TheVectorResult().SetOwner(nullptr);  // the raster alone first
    canvas.repaint();
    ASSERT_TRUE(canvas.grab().save(QDir(out).filePath("vector_view_raster_400.png")));
    TheVectorResult().SetOwner(shown);
    canvas.repaint();
    ASSERT_TRUE(ServeUntil([&] { return vectorView->Cache().VectorViewVersion() > 0; }));
    canvas.repaint();
    ASSERT_TRUE(canvas.grab().save(QDir(out).filePath("vector_view_400.png")));
}

} // namespace
} // namespace tq
