// The right column on the real main window at the window's smallest size and on a
// 1366 x 768 screen: the whole parameter panel with its "Apply effect" button lies in
// the visible part of the column without scrolling, for the effects with and without
// an option switch.
#include "main_window_test_support.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>

namespace tq {
namespace {

QRect InWindow(const QWidget* w, const QWidget* window) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); }

class RightPanelFitTest : public testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ShowSettled();
        form->EffectRuns().previewTimer->stop();
    }
    void Settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
};

TEST_F(RightPanelFitTest, ParameterPanelAndApplyShowWithoutScrollingOnShortWindows) {
    EXPECT_EQ(form->minimumSize(), QSize(1080, 768));
    struct Case {
        QSize window;
        int effect;
        const char* what;
    };
    const Case cases[] = {
        {QSize(1080, 768), 300, "minimum size, Watercolor (no option switch)"},
        {QSize(1080, 768), 500, "minimum size, Mosaic (contour switch)"},
        {QSize(1080, 768), 505, "minimum size, Vectorize (SVG switch)"},
        {QSize(1366, 768), 300, "1366 x 768 screen, Watercolor"},
        {QSize(1366, 768), 506, "1366 x 768 screen, Line halftone (SVG switch)"},
    };
    QScrollArea* scroll = form->Right().scroll;
    ParameterPanel& panel = form->ParamPanel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form->resize(c.window);
        form->Chooser().Select(c.effect);
        Settle();
        ASSERT_EQ(form->size(), c.window);
        EXPECT_EQ(scroll->verticalScrollBar()->value(), 0) << "the column starts scrolled";
        const QRect window = form->rect();
        const QRect viewport = InWindow(scroll->viewport(), form.get());
        EXPECT_TRUE(window.contains(viewport)) << "viewport " << viewport.y() << "+" << viewport.height();
        const QRect shown = InWindow(&panel, form.get());
        EXPECT_TRUE(viewport.contains(shown)) << "panel " << shown.y() << "+" << shown.height() << " in viewport "
                                              << viewport.y() << "+" << viewport.height();
        const QRect apply = InWindow(panel.applyButton, form.get());
        EXPECT_TRUE(panel.applyButton->isVisible());
        EXPECT_TRUE(viewport.contains(apply)) << "apply " << apply.y() << "+" << apply.height();
        // Everything on the panel lies inside it; the rows (a name with its value, a
        // slider, a switch, the button) keep clear of each other.
        QList<QWidget*> rows;
        for (QWidget* w : panel.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisibleTo(&panel) && w != panel.contourWindow) {
                EXPECT_TRUE(panel.rect().contains(w->geometry())) << w->objectName().toStdString();
                rows << w;
            }
        for (QWidget* a : rows)
            for (QWidget* b : rows)
                if (a < b && !(qobject_cast<QLabel*>(a) && qobject_cast<QLabel*>(b))) {
                    EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                        << a->objectName().toStdString() << " overlaps " << b->objectName().toStdString();
                }
    }
}

} // namespace
} // namespace tq
