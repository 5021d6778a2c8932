// The side panels' aids on the real window: the left panel's bottom buttons and scroll
// cues, scrolling to an opened category, icons following their labels, the split-view
// bar, the pressed look of "Apply effect", the display check, the clean-up tick, the
// "up to date" pop and the list of buttons whose captions are fitted.
#include "main_window_test_support.h"
#include "app/panels/side_panel_host.h"
#include "app/dialogs/update_box.h"

#include "app/canvas/canvas_box.h"

#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVariantAnimation>

namespace tq::testing {
namespace {

class SidePanelsTest : public MainWindowTest {
protected:
    void ShowAt(int w, int h) {
        ShowSettled();
        form->resize(w, h);
        Settle();
    }
    void Settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    QScrollArea* Left() const { return form->Left().scroll; }
    int ViewportH() const { return Left()->viewport()->height(); }
    int ContentH() const { return Left()->widget()->height(); }
    int ScrollY() const { return Left()->verticalScrollBar()->value(); }
    bool Shown(QLabel* cue) const { return cue->isVisibleTo(cue->parentWidget()); }
    // The bottom of category k's header or open list, in the panel's content.
    int CategoryBottom(int k) const {
        QWidget* e = form->Categories().expanders[size_t(k)];
        return e->mapTo(Left()->widget(), QPoint(0, e->height())).y();
    }
    void Click(QWidget* w, Qt::MouseButton b = Qt::LeftButton) {
        const QPointF p(w->width() / 2.0, w->height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, p, w->mapToGlobal(p), b, b, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), b, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &release);
    }
    // A control's top in the panel's content.
    int YInContent(QWidget* w) const { return w->mapTo(Left()->widget(), QPoint(0, 0)).y(); }
    int H3() const { return form->Left().manualBrushButton->height(); }
    int HD() const { return form->Left().defaultImageButton->height(); }
    void OpenCategory(int k) {
        form->Categories().buttons[size_t(k)]->click();
        Settle();
        ASSERT_TRUE(ServeUntil([&] { return ContentH() >= CategoryBottom(5) + 48 + H3() + 10 + HD() + 15; }));
        Settle();
    }
};

TEST_F(SidePanelsTest, WithACategoryOpenTheBottomButtonCanBeScrolledToWithTheCues) {
    ShowAt(1080, 768);
    OpenCategory(2);  // Painting: 13 items
    const int vh = ViewportH();
    // The buttons follow 48 below the last category, the content ends 15 below them.
    EXPECT_EQ(YInContent(form->Left().manualBrushButton), CategoryBottom(5) + 48);
    EXPECT_EQ(YInContent(form->Left().defaultImageButton), YInContent(form->Left().manualBrushButton) + H3() + 10);
    EXPECT_EQ(ContentH(), YInContent(form->Left().defaultImageButton) + HD() + 15);
    ASSERT_GT(ContentH(), vh + 1);
    // Opening scrolled the header to the top of the panel (4 above its pill).
    const int pillY = form->Categories().pills[2]->mapTo(Left()->widget(), QPoint(0, 0)).y();
    EXPECT_EQ(ScrollY(), std::min(ContentH() - vh, pillY - 4));
    // More lies below: the down cue shows at the panel's bottom right.
    EXPECT_TRUE(Shown(form->Left().Cues().down));
    EXPECT_EQ(form->Left().Cues().down->y(), form->Left().height() - 16 - 1);
    EXPECT_EQ(form->Left().Cues().down->x(), form->Left().width() - 16 + 4);
    // Its clicks page down to the very end, where it goes and the up cue shows.
    for (int i = 0; i < 10 && Shown(form->Left().Cues().down); ++i) {
        const int before = ScrollY();
        Click(form->Left().Cues().down);
        EXPECT_EQ(ScrollY(), std::min(ContentH() - vh, before + int(0.85 * vh))) << i;
    }
    EXPECT_FALSE(Shown(form->Left().Cues().down));
    EXPECT_EQ(ScrollY(), ContentH() - vh);
    EXPECT_TRUE(Shown(form->Left().Cues().up));
    EXPECT_EQ(form->Left().Cues().up->y(), 1);
    // The bottom button lies wholly inside the visible panel.
    const QRect shown(form->Left().defaultImageButton->mapTo(Left()->viewport(), QPoint(0, 0)), form->Left().defaultImageButton->size());
    EXPECT_TRUE(Left()->viewport()->rect().contains(shown)) << shown.y() << " in " << vh;
    // And the up cue pages back to the top.
    for (int i = 0; i < 10 && Shown(form->Left().Cues().up); ++i) Click(form->Left().Cues().up);
    EXPECT_EQ(ScrollY(), 0);
    EXPECT_FALSE(Shown(form->Left().Cues().up));
    EXPECT_TRUE(Shown(form->Left().Cues().down));
}

TEST_F(SidePanelsTest, WithAllCategoriesClosedTheButtonsStandAtTheBottomWithoutCues) {
    ShowAt(1200, 1100);
    ASSERT_LT(CategoryBottom(5) + 48, ViewportH() - 15 - HD() - 10 - H3());
    EXPECT_EQ(YInContent(form->Left().defaultImageButton) + HD() + 15, ViewportH());
    EXPECT_EQ(YInContent(form->Left().manualBrushButton), ViewportH() - 15 - HD() - 10 - H3());
    EXPECT_EQ(ContentH(), ViewportH());
    EXPECT_FALSE(Shown(form->Left().Cues().down));
    EXPECT_FALSE(Shown(form->Left().Cues().up));
    // Opening the longest category and closing it again brings them back.
    OpenCategory(5);
    EXPECT_TRUE(Shown(form->Left().Cues().up) || Shown(form->Left().Cues().down));
    form->Categories().buttons[5]->click();
    ASSERT_TRUE(ServeUntil([&] { return ContentH() == ViewportH(); }));
    Settle();
    EXPECT_EQ(YInContent(form->Left().defaultImageButton) + HD() + 15, ViewportH());
    EXPECT_FALSE(Shown(form->Left().Cues().down));
    EXPECT_FALSE(Shown(form->Left().Cues().up));
}

TEST_F(SidePanelsTest, OnlyTheOpenedCategoryShowsTheOpenArrowAndItsListItemsAreAllIndented) {
    ShowAt(1080, 900);
    OpenCategory(3);
    for (int k = 0; k < 6; ++k) {
        auto* arrow = form->Categories().expanders[size_t(k)]->findChild<QLabel*>(QStringLiteral("category%1Arrow").arg(k + 1));
        ASSERT_NE(arrow, nullptr);
        EXPECT_EQ(arrow->text(), k == 3 ? QStringLiteral("\u25BE") : QStringLiteral("\u25B8")) << k;
    }
    // Every item's text starts at the same indent, selected or not.
    QListWidget* list = form->Categories().lists[3];
    ASSERT_GE(list->count(), 3);
    list->setCurrentRow(1);
    Settle();
    const QImage shot = list->grab().toImage();
    auto textStart = [&](int row) {
        const QRect r = list->visualItemRect(list->item(row));
        const QColor rowPlate = shot.pixelColor(r.left() + 2, r.center().y());
        for (int x = r.left() + 2; x < r.right(); ++x)
            for (int y = r.top() + 4; y < r.bottom() - 4; ++y) {
                const QColor c = shot.pixelColor(x, y);
                if (std::abs(c.lightness() - rowPlate.lightness()) > 60) return x;
            }
        return -1;
    };
    const int selected = textStart(1);
    EXPECT_GE(selected, 20);
    for (int row : {0, 2}) EXPECT_NEAR(textStart(row), selected, 3) << row;
}

TEST_F(SidePanelsTest, TheRightPanelShowsItsDownCueWhenTheWindowIsShort) {
    ShowAt(1080, 768);
    // The parameter panel fits; a tool box under it does not.
    form->BrushBox().show();
    QCoreApplication::processEvents();
    QScrollArea* right = form->Right().scroll;
    ASSERT_GT(right->widget()->height(), right->viewport()->height() + 1);
    EXPECT_TRUE(Shown(form->Right().Cues().down));
    EXPECT_FALSE(Shown(form->Right().Cues().up));
    Click(form->Right().Cues().down);
    EXPECT_EQ(right->verticalScrollBar()->value(),
              std::min(right->widget()->height() - right->viewport()->height(), int(0.85 * right->viewport()->height())));
    EXPECT_TRUE(Shown(form->Right().Cues().up));
}

TEST_F(SidePanelsTest, LeftPanelIconsTakeTheirLabelsColours) {
    ShowAt(1080, 900);
    const QColor marks[] = {QColor(0xFF, 0x20, 0x20), QColor(0x20, 0xC0, 0x40)};
    for (const QColor& mark : marks) {
        for (const char* name : {"cropLabel", "category3Caption"}) {
            auto* l = form->findChild<QLabel*>(QString::fromLatin1(name));
            ASSERT_NE(l, nullptr);
            QPalette pal = l->palette();
            pal.setColor(QPalette::WindowText, mark);
            l->setPalette(pal);
        }
        // A repaint of the panel brings the icons along.
        form->Left().scroll->viewport()->repaint();
        Settle();
        auto* icon = form->findChild<QLabel*>(QStringLiteral("cropIcon"));
        ASSERT_NE(icon, nullptr);
        const QImage crop = icon->pixmap().toImage();
        const QImage cat = form->Categories().buttons[2]->icon().pixmap(QSize(22, 22)).toImage();
        for (const QImage& img : {crop, cat}) {
            int opaque = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) {
                    const QColor c = img.pixelColor(x, y);
                    if (c.alpha() < 250) continue;
                    ++opaque;
                    // Rendering may round a channel by one.
                    const bool near = std::abs(c.red() - mark.red()) <= 2 && std::abs(c.green() - mark.green()) <= 2 &&
                                      std::abs(c.blue() - mark.blue()) <= 2;
                    EXPECT_TRUE(near) << c.name().toStdString() << " vs " << mark.name().toStdString();
                    if (!near) return;
                }
            EXPECT_GT(opaque, 0);
        }
    }
}

TEST_F(SidePanelsTest, TheSplitViewBarShowsWhileSplitViewIsOn) {
    ShowAt(1080, 900);
    ASSERT_NE(form->Bar().splitBar, nullptr);
    EXPECT_EQ(form->Bar().splitBar->size(), QSize(3, 17));
    QToolButton* split = form->findChild<QToolButton*>(QStringLiteral("splitViewButton"));
    // Without a picture nothing toggles: no bar, same hint.
    const QString hint = split->toolTip();
    split->click();
    Settle();
    EXPECT_FALSE(form->Bar().splitBar->isVisible());
    EXPECT_EQ(split->toolTip(), hint);

    ASSERT_TRUE(OpenFilledPicture(120, 80, Qt::darkCyan));
    split->click();
    ASSERT_TRUE(ServeUntil([&] { return form->Bar().splitBar->isVisible(); }));
    EXPECT_EQ(split->toolTip(), "Split view off");
    form->Stage().ToggleSplitView();  // the S key and the menu come this way
    ASSERT_TRUE(ServeUntil([&] { return !form->Bar().splitBar->isVisible(); }));
    EXPECT_EQ(split->toolTip(), "Split view on");
}

TEST_F(SidePanelsTest, ApplyEffectLooksPressedOnlyWhileTheLeftButtonHoldsIt) {
    ShowAt(1080, 900);
    QPushButton* b = form->ParamPanel().applyButton;
    b->setEnabled(false);  // the look without starting a run
    const QPoint home = b->pos();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), b->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(b, &press);
    EXPECT_EQ(b->pos(), home + QPoint(2, 2));
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), b->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(b, &release);
    EXPECT_EQ(b->pos(), home);
    // The right button leaves it where it is; a release alone changes nothing.
    Click(b, Qt::RightButton);
    EXPECT_EQ(b->pos(), home);
    QCoreApplication::sendEvent(b, &release);
    EXPECT_EQ(b->pos(), home);
}

TEST_F(SidePanelsTest, TheResizePanelsButtonsLookPressedToo) {
    ShowAt(1080, 900);
    ASSERT_TRUE(OpenFilledPicture(90, 60, Qt::darkRed));
    form->Commands().Resize();
    auto* cancel = form->SidePanels().Container()->findChild<QPushButton*>(QStringLiteral("CancelButton"));
    ASSERT_NE(cancel, nullptr);
    const QPoint home = cancel->pos();
    const QPointF at(4, 4);
    QMouseEvent press(QEvent::MouseButtonPress, at, cancel->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(cancel, &press);
    EXPECT_EQ(cancel->pos(), home + QPoint(2, 2));
    QMouseEvent release(QEvent::MouseButtonRelease, at, cancel->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(cancel, &release);
    EXPECT_EQ(cancel->pos(), home);
    ASSERT_TRUE(ServeUntil([&] { return !form->SidePanels().IsOpen(); }));
}

TEST_F(SidePanelsTest, MovedToASmallerDisplayTheWindowRefitsToItsWorkArea) {
    ShowAt(1300, 900);
    form->DisplayFit().timer->stop();
    int display = 0;
    QRect area(0, 0, 1920, 1080);
    form->DisplayFit().displayIndex = [&] { return display; };
    form->DisplayFit().displayWorkArea = [&] { return area; };
    form->DisplayFit().lastIndex = -1;
    form->DisplayFit().Check();  // first check: remembers the display
    const QRect before = form->geometry();
    form->DisplayFit().Check();
    EXPECT_EQ(form->geometry(), before);
    // Another display whose work area (1200 x 800) the window does not fit:
    // 98 % is 1176 x 784, centred at (1612, 8).
    display = 1;
    area = QRect(1600, 0, 1200, 800);
    form->DisplayFit().Check();
    Settle();
    EXPECT_EQ(form->geometry().size(), QSize(1176, 784));
    EXPECT_EQ(form->DisplayFit().lastIndex, 1);
    // Staying there never resizes it again.
    form->resize(1250, 850);
    Settle();
    form->DisplayFit().Check();
    EXPECT_EQ(form->size(), QSize(1250, 850));
}

TEST_F(SidePanelsTest, TheCleanUpTickHidesAProgressDisplayOnlyWhenNoEffectRuns) {
    ShowAt(1080, 900);
    form->CleanUpClock().stop();
    form->Host().UpdateProgressBar(40);
    ASSERT_TRUE(form->Progress().pill->isVisible());
    form->Runs().currentEffectNumber = 300;  // a run holds the display
    form->CleanUpTick();
    EXPECT_TRUE(form->Progress().pill->isVisible());
    form->Runs().currentEffectNumber = -1;  // the run ended without its closing message
    form->CleanUpTick();
    EXPECT_FALSE(form->Progress().pill->isVisible());
}

TEST_F(SidePanelsTest, AManualUpToDateAnswerPopsAndSpringsBack) {
    ShowAt(1080, 900);
    const int basePx = form->Bar().toastLabel->font().pixelSize();
    ASSERT_EQ(basePx, 14);
    UpdateCheckOutcome upToDate;
    upToDate.kind = UpdateCheckOutcome::UpToDate;
    form->UpdateCheck().Show(upToDate, true);
    auto* pop = form->Bar().toastLabel->findChild<QVariantAnimation*>(QStringLiteral("ToastScale"));
    ASSERT_NE(pop, nullptr);
    EXPECT_EQ(pop->duration(), 1200);
    EXPECT_EQ(pop->easingCurve().type(), QEasingCurve::OutElastic);
    // 1.8 x 14 = 25.2: it starts at 25 px ...
    EXPECT_TRUE(form->Bar().toastLabel->styleSheet().contains("font-size: 25px")) << form->Bar().toastLabel->styleSheet().toStdString();
    // ... and ends at the label's own size.
    pop->setCurrentTime(1200);
    EXPECT_TRUE(form->Bar().toastLabel->styleSheet().contains("font-size: 14px")) << form->Bar().toastLabel->styleSheet().toStdString();
    // A silent answer does not pop.
    form->UpdateCheck().Show(upToDate, false);
    Settle();
    EXPECT_FALSE(form->Bar().toastLabel->styleSheet().contains("font-size"));
}

TEST_F(SidePanelsTest, ButtonCaptionsAreFittedInTheirOrder) {
    QStringList fitted;
    form->FitButtonCaption = [&](QWidget* w) { fitted << w->objectName(); };
    form->FitButtonTexts();
    EXPECT_EQ(fitted, (QStringList{"defaultImageButton", "manualBrushButton", "testBrushButton", "resetBrushesButton", "selectLutButton",
                                   "selectPaletteRefButton", "applyButton",
                                   "cancelDonationButton", "cancelUpdateButton", "cancelTextButton", "applyTextButton",
                                   "printCancelButton", "startPrintButton"}));
}

} // namespace
} // namespace tq::testing

