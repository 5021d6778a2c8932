// The gallery strip in the real main window: thumbnails of opened and produced
// pictures, its menu, pictures added from files, the magnifier and thumbnail drags.
#include "main_window_test_support.h"

#include "app/gallery/gallery_strip.h"
#include "app/gallery/gallery_menu.h"
#include "app/gallery/gallery_hover_card.h"

#include "canvas_test_support.h"

#include "app/canvas/canvas_box.h"
#include "app/gallery/gallery_lens_popup.h"
#include "app/gallery/gallery_thumbnail.h"
#include "workspace/gallery_store.h"
#include "workspace/image_history.h"

#include <QDrag>
#include <QFile>
#include <QPainter>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>

namespace tq {
namespace {

using testing::SendMouse;

constexpr QRgb kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00;

class MainWindowGalleryTest : public testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(files.isValid());
        form->UserPrompts().openFileDialog = [this](const QString&, const QString& filter) {
            dialogFilter = filter;
            return chosen;
        };
        ShowSettled();
    }
    QString Write(const QString& name, QRgb colour, QSize size = {60, 40}) {
        QImage img(size, QImage::Format_ARGB32);
        img.fill(colour);
        const QString path = files.filePath(name);
        EXPECT_TRUE(img.save(path, "PNG"));
        return path;
    }
    static QRgb Middle(const SharedPicture& img) { return img ? img->pixel(img->width() / 2, img->height() / 2) : 0; }
    // Older gallery pictures and history states come back through JPEG: near is enough.
    static bool Near(QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 4 && std::abs(qGreen(a) - qGreen(b)) <= 4 &&
               std::abs(qBlue(a) - qBlue(b)) <= 4 && qAlpha(a) == qAlpha(b);
    }
    GalleryThumbnail* Thumb(int index) {
        const auto thumbs = form->Gallery().Thumbnails();
        return index < int(thumbs.size()) ? thumbs[size_t(index)] : nullptr;
    }
    // A result as an effect run leaves it: the new picture, then a history state.
    void ApplyResult(QRgb colour) {
        QImage img(form->Pictures().source->size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(colour);
        form->Pictures().result = MakeImage(img);
        form->Stage().SaveSnapshot();
    }
    void RightClickRow(int thumb, RoundedRect* row) {
        GalleryThumbnail* t = Thumb(thumb);
        ASSERT_NE(t, nullptr);
        SendMouse(t, QEvent::MouseButtonPress, {50, 50}, Qt::RightButton, Qt::RightButton);
        ASSERT_TRUE(form->Gallery().Menu().panel->isVisible());
        EXPECT_EQ(form->Gallery().Menu().index, thumb);
        SendMouse(row, QEvent::MouseButtonRelease, {20, 10}, Qt::LeftButton, Qt::NoButton);
        EXPECT_FALSE(form->Gallery().Menu().panel->isVisible());
    }

    QTemporaryDir files;
    QString chosen, dialogFilter;
};

TEST_F(MainWindowGalleryTest, OpeningAndEachResultAddOneThumbnail) {
    const QString photo = Write(QStringLiteral("harbour.png"), kRed);
    ASSERT_TRUE(OpenAndWait(photo));
    ASSERT_EQ(form->Gallery().Store().Count(), 1);
    ASSERT_NE(Thumb(0), nullptr);
    EXPECT_TRUE(Thumb(0)->IsSource());
    EXPECT_EQ(Thumb(0)->ShortName, QStringLiteral("harbour.png"));
    EXPECT_TRUE(Thumb(0)->TagString.startsWith(QStringLiteral("harbour.png\r\n60 \u00D7 40 px\r\n")));
    ApplyResult(kBlue);
    ApplyResult(kGreen);
    ASSERT_EQ(form->Gallery().Store().Count(), 3);
    EXPECT_EQ(Thumb(0)->ShortName, QStringLiteral("Tintoramique image"));
    EXPECT_FALSE(Thumb(0)->IsSource());
    // Newest at the left.
    EXPECT_LT(Thumb(0)->x(), Thumb(1)->x());
    EXPECT_LT(Thumb(1)->x(), Thumb(2)->x());
    EXPECT_EQ(Middle(form->Gallery().Store().Picture(1)), kBlue);
}

TEST_F(MainWindowGalleryTest, ThumbnailsAreMadeAwayFromTheMainThreadAndLandOnTheirTiles) {
    ASSERT_TRUE(OpenAndWait(Write(QStringLiteral("harbour.png"), kRed)));
    ASSERT_TRUE(ServeUntilPoolIdle());
    ASSERT_TRUE(ServeUntil([&] { return Thumb(0) && !Thumb(0)->Thumbnail().isNull(); }));
    // Two results in a row, the main thread never free in between: their tiles stand
    // empty until the thumbnails come back, though each result moved the older tiles on.
    ApplyResult(kBlue);
    ApplyResult(kGreen);
    ASSERT_EQ(form->Gallery().Store().Count(), 3);
    EXPECT_TRUE(Thumb(0)->Thumbnail().isNull());
    EXPECT_TRUE(Thumb(1)->Thumbnail().isNull());
    EXPECT_TRUE(form->Gallery().Store().Item(0).thumbnailPending);
    ASSERT_TRUE(ServeUntilPoolIdle());
    ASSERT_TRUE(ServeUntil([&] { return !Thumb(0)->Thumbnail().isNull() && !Thumb(1)->Thumbnail().isNull(); }));
    const QRgb expected[3] = {kGreen, kBlue, kRed};
    for (int i = 0; i < 3; ++i) {
        const QImage& t = Thumb(i)->Thumbnail();
        EXPECT_EQ(t.size(), QSize(60, 40)) << i;
        EXPECT_EQ(t.pixel(30, 20), expected[i]) << i;
        EXPECT_EQ(form->Gallery().Store().Item(i).thumbnail.pixel(30, 20), expected[i]) << i;
    }
    // A reset before a thumbnail lands: it is dropped, nothing else changes.
    ApplyResult(kRed);
    form->Gallery().Clear();
    ASSERT_TRUE(ServeUntilPoolIdle());
    QCoreApplication::processEvents();
    EXPECT_EQ(form->Gallery().Store().Count(), 0);
    EXPECT_TRUE(form->Gallery().Thumbnails().empty());
}

TEST_F(MainWindowGalleryTest, ToggleOpensAndClosesTheStrip) {
    ASSERT_TRUE(OpenAndWait(Write(QStringLiteral("a.png"), kRed)));
    EXPECT_FALSE(form->Gallery().Expanded());
    EXPECT_FALSE(Thumb(0)->isVisibleTo(form.get()));
    form->Gallery().tab->click();
    EXPECT_TRUE(form->Gallery().Expanded());
    EXPECT_EQ(form->Gallery().strip->height(), 110);
    EXPECT_TRUE(Thumb(0)->isVisibleTo(form.get()));
    EXPECT_TRUE(form->Gallery().tab->text().startsWith(QStringLiteral("Hide gallery")));
    form->Gallery().tab->click();
    EXPECT_FALSE(form->Gallery().Expanded());
    EXPECT_EQ(form->Gallery().strip->height(), 20);
    EXPECT_FALSE(Thumb(0)->isVisibleTo(form.get()));
    EXPECT_TRUE(form->Gallery().tab->text().startsWith(QStringLiteral("Show gallery")));
}

TEST_F(MainWindowGalleryTest, MenuSetsResultAndSource) {
    ASSERT_TRUE(OpenAndWait(Write(QStringLiteral("a.png"), kRed)));
    ApplyResult(kBlue);
    ApplyResult(kGreen);
    form->Gallery().tab->click();
    // Gallery: 0 green, 1 blue, 2 red source. The red picture becomes the result.
    const SharedPicture source = form->Pictures().source;
    RightClickRow(2, form->Gallery().Menu().setAsResultRow);
    EXPECT_TRUE(Near(Middle(form->Pictures().result), kRed));
    EXPECT_EQ(form->Pictures().source, source);
    EXPECT_EQ(form->Gallery().Store().Count(), 4);  // the new state's result joined the gallery
    EXPECT_TRUE(form->Pictures().history->CanUndo());
    // Blue (now index 2) becomes the source; the result stays.
    const SharedPicture result = form->Pictures().result;
    RightClickRow(2, form->Gallery().Menu().setAsSourceRow);
    EXPECT_TRUE(Near(Middle(form->Pictures().source), kBlue));
    EXPECT_EQ(form->Pictures().result, result);
    // A new source under a different result: source and result thumbnails.
    EXPECT_EQ(form->Gallery().Store().Count(), 6);
    EXPECT_TRUE(Thumb(1)->IsSource());
    // The history holds the state: undo brings back the red source.
    form->Pictures().history->Flush();
    form->Stage().Undo();
    EXPECT_TRUE(Near(Middle(form->Pictures().source), kRed));
}

TEST_F(MainWindowGalleryTest, SetAsSourceNeedsAResultAndStaleIndicesAreIgnored) {
    form->Gallery().AddThumbnail(MakeImage([] {
        QImage i(8, 8, QImage::Format_ARGB32_Premultiplied);
        i.fill(kRed);
        return i;
    }()), false, QString());
    form->Gallery().Menu().index = 0;
    form->Gallery().Menu().SetAsSource();
    EXPECT_FALSE(form->Pictures().source);
    EXPECT_FALSE(form->Pictures().result);
    form->Gallery().Menu().index = 5;
    form->Gallery().Menu().SetAsResult();
    EXPECT_FALSE(form->Pictures().result);
}

TEST_F(MainWindowGalleryTest, AddFromFile) {
    ASSERT_TRUE(OpenAndWait(Write(QStringLiteral("a.png"), kRed)));
    chosen = Write(QStringLiteral("added.png"), kGreen, {30, 90});
    form->Gallery().tab->click();
    form->Gallery().addButton->click();
    EXPECT_TRUE(dialogFilter.startsWith(QStringLiteral("Image files|*.jpg;*.jpeg;*.png;")));
    EXPECT_TRUE(dialogFilter.endsWith(QStringLiteral("|All files|*.*")));
    ASSERT_EQ(form->Gallery().Store().Count(), 2);
    EXPECT_FALSE(Thumb(0)->IsSource());
    EXPECT_EQ(Thumb(0)->ShortName, QStringLiteral("added.png"));
    EXPECT_TRUE(Thumb(0)->TagString.contains(QStringLiteral("30 \u00D7 90 px")));
    EXPECT_TRUE(Thumb(0)->isVisibleTo(form.get()));
    // The picture shown is untouched.
    EXPECT_EQ(Middle(form->Pictures().result), kRed);
    // An unreadable file adds nothing; a cancelled dialog neither.
    chosen = files.filePath(QStringLiteral("broken.png"));
    QFile f(chosen);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    form->Gallery().addButton->click();
    chosen.clear();
    form->Gallery().addButton->click();
    EXPECT_EQ(form->Gallery().Store().Count(), 2);
    // The added picture can be made the result.
    RightClickRow(0, form->Gallery().Menu().setAsResultRow);
    EXPECT_EQ(Middle(form->Pictures().result), kGreen);
    EXPECT_EQ(form->Pictures().result->size(), QSize(30, 90));
}

TEST_F(MainWindowGalleryTest, MagnifierOverAHoveredThumbnail) {
    ASSERT_TRUE(OpenAndWait(Write(QStringLiteral("a.png"), kRed, {900, 600})));
    form->Gallery().tab->click();
    GalleryThumbnail* t = Thumb(0);
    SendMouse(t, QEvent::MouseMove, {25.5, 76.5}, Qt::NoButton, Qt::NoButton);
    GalleryLensPopup* popup = form->Gallery().HoverCard().lens;
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(form->Gallery().HoverCard().index, 0);
    EXPECT_EQ(popup->MagnifyPos(), QPointF(0.25, 0.75));
    EXPECT_EQ(popup->size(), QSize(440, 440));
    // The strip is at the bottom: the lens sits 10 above the thumbnail, centred on it.
    const QPoint tl = t->mapTo(form.get(), QPoint(0, 0));
    EXPECT_EQ(popup->y(), tl.y() - 450);
    EXPECT_EQ(popup->x(), std::max(0, tl.x() + 51 - 220));
    EXPECT_TRUE(form->Gallery().HoverCard().tooltip->isVisible());
    // The lens shows the picture: the middle is red, the corners are outside the glass.
    QImage shot(440, 440, QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    {
        QPainter p(&shot);
        popup->Draw(p, QRectF(0, 0, 440, 440));
    }
    const QColor mid = shot.pixelColor(220, 220);
    EXPECT_GT(mid.red(), 200);
    EXPECT_LT(mid.green(), 60);
    EXPECT_EQ(qAlpha(shot.pixel(2, 2)), 0);
    const int builds = popup->LensBuilds();
    {
        QPainter p(&shot);
        popup->Draw(p, QRectF(0, 0, 440, 440));
    }
    EXPECT_EQ(popup->LensBuilds(), builds);  // same picture and region: the lens is reused
    // A right-click closes the magnifier and opens the menu.
    SendMouse(t, QEvent::MouseButtonPress, {50, 50}, Qt::RightButton, Qt::RightButton);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(form->Gallery().Menu().panel->isVisible());
}

TEST_F(MainWindowGalleryTest, ThumbnailDroppedWithoutAPictureBecomesThePicture) {
    chosen = Write(QStringLiteral("added.png"), kBlue, {80, 50});
    form->Gallery().tab->click();
    form->Gallery().addButton->click();
    ASSERT_EQ(form->Gallery().Store().Count(), 1);
    int dragged = -2;
    form->Gallery().runDrag = [&](QDrag& drag) {
        dragged = form->Gallery().draggedIndex;
        // Over the canvas the drag is accepted; the drop lands there.
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form->Workspace().canvas, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form->Workspace().canvas, &drop);
        return Qt::CopyAction;
    };
    SendMouse(Thumb(0), QEvent::MouseButtonPress, {40, 40}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(dragged, 0);
    EXPECT_EQ(form->Gallery().draggedIndex, -1);
    ASSERT_TRUE(form->Pictures().result);
    EXPECT_EQ(form->Pictures().result, form->Pictures().source);
    EXPECT_EQ(Middle(form->Pictures().result), kBlue);
    EXPECT_EQ(form->Pictures().result->size(), QSize(80, 50));
    EXPECT_FALSE(form->Workspace().dropZone->isVisible());
    EXPECT_EQ(form->Pictures().history->Count() + form->Pictures().history->PendingSaves(), 1);
    // The new source joined the gallery.
    EXPECT_EQ(form->Gallery().Store().Count(), 2);
    EXPECT_TRUE(Thumb(0)->IsSource());
    // With a picture loaded a drop opens the combine panel over it.
    SendMouse(Thumb(1), QEvent::MouseButtonPress, {40, 40}, Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(form->SidePanels().IsOpen());
    EXPECT_EQ(form->SidePanels().Panel()->objectName(), QStringLiteral("combinePanel"));
    form->SidePanels().Close();
    ASSERT_TRUE(ServeUntilPoolIdle());
    EXPECT_EQ(form->Pictures().result->size(), QSize(80, 50));
}

TEST_F(MainWindowGalleryTest, DragEndingOutsideTheCanvasForgetsTheThumbnail) {
    chosen = Write(QStringLiteral("added.png"), kBlue);
    form->Gallery().tab->click();
    form->Gallery().addButton->click();
    form->Gallery().runDrag = [](QDrag&) { return Qt::IgnoreAction; };
    SendMouse(Thumb(0), QEvent::MouseButtonPress, {40, 40}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(form->Gallery().draggedIndex, -1);
    // A later drag of something that is no picture file is refused.
    QMimeData mime;
    mime.setText(QStringLiteral("hello"));
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form->Workspace().canvas, &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_FALSE(form->Pictures().result);
}

TEST_F(MainWindowGalleryTest, FullResetEmptiesAndClosesTheGallery) {
    ASSERT_TRUE(OpenAndWait(Write(QStringLiteral("a.png"), kRed)));
    ApplyResult(kBlue);
    form->Gallery().tab->click();
    answer = true;
    form->Lifetime().FullReset();
    EXPECT_EQ(form->Gallery().Store().Count(), 0);
    EXPECT_TRUE(form->Gallery().Thumbnails().empty());
    EXPECT_FALSE(form->Gallery().Expanded());
}

} // namespace
} // namespace tq
