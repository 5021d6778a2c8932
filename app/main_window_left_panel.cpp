// The left panel's layout rules and aids: the two bottom buttons placed below the
// categories or at the bottom of the panel, scrolling to an opened category, the icons
// that follow their labels' colours and the category arrows. Also the event routing of
// the side-panel aids (scroll cues, panel sizes, the pressed look of the big buttons).
#include "app/main_window.h"

#include "app/canvas/canvas_box.h"
#include "app/shell/svg_icon.h"
#include "core/debug_log.h"
#include "core/theme_colors.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include <cmath>

namespace tq {

namespace {

// Owned by the window's members, so it is gone before the window's widgets are.
class SidePanelAidsFilter : public QObject {
public:
    explicit SidePanelAidsFilter(MainWindow* form) : form_(form) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (form_->Destroying()) return false;
        const QEvent::Type t = event->type();
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w) return false;
        // Scroll cues.
        if (auto* cue = qobject_cast<QLabel*>(w); cue && cue->property("cueTag").isValid()) {
            if (t == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                form_->ScrollCueClick(cue);
                return true;
            }
            return t == QEvent::MouseButtonPress;
        }
        // The pressed look of the big buttons (left button only).
        if (w->property("pressLook").toBool()) {
            if (t == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                form_->ButtonPressEffect(w);
            else if (t == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                form_->ButtonReleaseEffect(w);
            return false;
        }
        // The split-view bar follows the canvas, which repaints on every split change.
        if (w == form_->SkPaintBox1 && t == QEvent::Paint) {
            form_->SplitRectanglePaint();
            return false;
        }
        if (w == form_->PresentedScrollBox2->viewport() && t == QEvent::Paint) {
            form_->PresentedScrollBox2Paint();
            return false;
        }
        // Size changes of the panels and of the categories.
        if (t == QEvent::Resize || t == QEvent::Move) {
            if (w == form_->PresentedScrollBox2->viewport() || w == form_->PresentedScrollBox2->widget())
                form_->RepositionPictos();
            form_->UpdateScrollCues();
        }
        return false;
    }

private:
    MainWindow* form_;
};

uint32_t TextColorOf(const QLabel* l) { return l->palette().color(QPalette::WindowText).rgba(); }

} // namespace

void MainWindow::WireSidePanelAids() {
    auto* filter = new SidePanelAidsFilter(this);
    FSidePanelAidsFilter.reset(filter);
    CreateScrollCues();
    for (QLabel* cue : {FLeftDownCue, FLeftUpCue, FRightDownCue, FRightUpCue}) cue->installEventFilter(filter);
    for (QWidget* w : {static_cast<QWidget*>(PresentedScrollBox2->viewport()), PresentedScrollBox2->widget(), Layout3,
                       PresentedScrollBox3->viewport(), static_cast<QWidget*>(RightPanelRect),
                       PresentedScrollBox3->widget()})
        if (w) w->installEventFilter(filter);
    // The "Apply effect" button shows the pressed look.
    UsePressLook(Button1);
    // The split-view button's white bar.
    if (QToolButton* split = MainBarButton(QStringLiteral("SpeedButton24"))) {
        SplitRectangle = new QWidget(split);
        SplitRectangle->setObjectName(QStringLiteral("SplitRectangle"));
        SplitRectangle->setAttribute(Qt::WA_TransparentForMouseEvents);
        SplitRectangle->setStyleSheet(QStringLiteral("background: #FFFFFF;"));
        SplitRectangle->setAttribute(Qt::WA_StyledBackground);
        SplitRectangle->setGeometry(split->width() / 2 - 1, (split->height() - 17) / 2, 3, 17);
        SkPaintBox1->installEventFilter(filter);
        SplitRectanglePaint();
    }
    // The display check.
    if (!MonitorIndex)
        MonitorIndex = [this] {
            QScreen* s = screen();
            return s ? int(QGuiApplication::screens().indexOf(s)) : -1;
        };
    if (!MonitorWorkArea)
        MonitorWorkArea = [this] {
            QScreen* s = screen();
            return s ? s->availableGeometry() : QRect();
        };
    connect(FMonitorCheckTimer, &QTimer::timeout, this, &MainWindow::MonitorCheckTimerTimer);
    RepositionPictos();
    SyncExpanderArrows();
}

void MainWindow::UsePressLook(QWidget* button) {
    if (!button || !FSidePanelAidsFilter) return;
    button->setProperty("pressLook", true);
    button->installEventFilter(FSidePanelAidsFilter.get());
}

void MainWindow::RepositionPictos() {
    // The panel's layout stacks the buttons 48 below the categories and lets them sink to
    // the bottom of a taller panel; here the new content height is noted and the cues
    // follow it.
    if (FRepositioning || !PresentedScrollBox2 || !Button3 || !DefaultImageButton) return;
    FRepositioning = true;
    QWidget* content = PresentedScrollBox2->widget();
    const int contentH = content->height();
    if (content->property("loggedHeight").toInt() != contentH) {
        content->setProperty("loggedHeight", contentH);
        const int btn3Y = Button3->mapTo(content, QPoint(0, 0)).y();
        const int defY = DefaultImageButton->mapTo(content, QPoint(0, 0)).y();
        DebugLogFmt("LeftPanel: viewportH=%d contentH=%d btn3Y=%d defY=%d", PresentedScrollBox2->viewport()->height(),
                    contentH, btn3Y, defY);
    }
    FRepositioning = false;
    UpdateScrollCues();
}

void MainWindow::ScrollLeftPanelToCategory(int category) {
    if (category < 0 || category >= 6 || !ExpanderOpen[size_t(category)]) return;
    QPointer<MainWindow> self(this);
    QTimer::singleShot(0, this, [self, category] {
        if (!self || self->Destroying() || QCoreApplication::closingDown()) return;
        if (!self->ExpanderOpen[size_t(category)]) return;  // collapsed meanwhile
        // Let the panel take its new height first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        self->RepositionPictos();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QScrollArea* box = self->PresentedScrollBox2;
        QWidget* content = box->widget();
        const double maxOffset = std::max(0, content->height() - box->viewport()->height());
        const QWidget* pill = self->CategoryPills[size_t(category)];
        const double pillY = pill ? pill->mapTo(content, QPoint(0, 0)).y() : maxOffset + 4;
        const double target = std::min(maxOffset, std::max(0.0, pillY - 4));
        QScrollBar* bar = box->verticalScrollBar();
        if (std::abs(bar->value() - target) > 0.5) bar->setValue(int(std::lround(target)));
    });
}

void MainWindow::PresentedScrollBox2Paint() {
    // Tool icons: their labels' text colour.
    for (QLabel* label : PresentedScrollBox2->widget()->findChildren<QLabel*>()) {
        auto* icon = qobject_cast<QLabel*>(label->property("pairedIcon").value<QObject*>());
        if (!icon) continue;
        const uint32_t c = TextColorOf(label);
        if (icon->property("iconColor").toUInt() == c && icon->property("iconColor").isValid()) continue;
        icon->setProperty("iconColor", c);
        icon->setPixmap(SvgIconPixmap(icon->property("iconName").toString(), c, 20));
    }
    // Category icons: their header's text colour.
    for (int k = 0; k < 6; ++k) {
        QToolButton* b = CategoryButtons[size_t(k)];
        auto* caption = Expanders[size_t(k)]->findChild<QLabel*>(QStringLiteral("Expander%1Caption").arg(k + 1));
        if (!b || !caption) continue;
        const uint32_t c = TextColorOf(caption);
        if (b->property("iconColor").isValid() && b->property("iconColor").toUInt() == c) continue;
        b->setProperty("iconColor", c);
        SetIconColor(b, c);
    }
}

void MainWindow::SyncExpanderArrows() {
    for (int k = 0; k < 6; ++k) {
        auto* arrow = Expanders[size_t(k)]->findChild<QLabel*>(QStringLiteral("Expander%1Arrow").arg(k + 1));
        if (!arrow) continue;
        const QString want = ExpanderOpen[size_t(k)] ? QStringLiteral("\u25BE") : QStringLiteral("\u25B8");
        if (arrow->text() != want) arrow->setText(want);
    }
}

} // namespace tq
