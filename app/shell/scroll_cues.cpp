/*
 * Keeps two arrow labels on a side column in step with its scroll area. Scroll bar signals and the
 * resize or move events caught by eventFilter lead to Update(), which asks ScrollCuesFor which
 * arrows to show and lets Place() put them there. A left click on an arrow goes through the same
 * filter to Page(), which moves the scroll bar.
 */
#include "app/shell/scroll_cues.h"

#include "core/side_panel_scroll.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace tq {

namespace {

constexpr int kCueSize = 16;

QLabel* MakeCue(QWidget* column, bool down, const QString& name) {
    auto* cue = new QLabel(down ? QStringLiteral("\u25BE") : QStringLiteral("\u25B4"), column);
    cue->setObjectName(name);
    cue->setFixedSize(kCueSize, kCueSize);
    cue->setAlignment(Qt::AlignCenter);
    cue->setCursor(Qt::PointingHandCursor);
    cue->setStyleSheet(QStringLiteral("QLabel { color: #FFFFFF; background: transparent; font-size: 20px; }"));
    cue->hide();
    cue->raise();
    return cue;
}

void Place(QLabel* cue, QWidget* column, bool show, int y) {
    // isVisibleTo() ignores whether the column itself is shown, so the test also holds while the
    // column is hidden.
    if (cue->isVisibleTo(column) != show) cue->setVisible(show);
    if (!show) return;  // a hidden cue stays where it is
    // The cue hangs 4 past the right edge: a column 200 wide gives 200 - 16 + 4 = 188.
    const int x = column->width() - cue->width() + 4;
    if (cue->x() != x || cue->y() != y) cue->move(x, y);
    cue->raise();
}

} // namespace

ScrollCues::ScrollCues(QScrollArea* box, QWidget* column, const QString& names)
    : QObject(column), box_(box), column_(column) {
    down = MakeCue(column, true, names + QStringLiteral("DownCue"));
    up = MakeCue(column, false, names + QStringLiteral("UpCue"));
    for (QLabel* cue : {down, up}) cue->installEventFilter(this);
    QScrollBar* bar = box->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] { Update(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this] { Update(); });
    // Size changes of the column, its viewport and its content.
    for (QWidget* w : {box->viewport(), box->widget(), column})
        if (w) w->installEventFilter(this);
}

void ScrollCues::Update() {
    const double vh = box_->viewport()->height();
    const double ch = box_->widget() ? box_->widget()->height() : 0;
    const double y = box_->verticalScrollBar()->value();
    const ScrollCueVisibility v = ScrollCuesFor(vh, ch, y);
    Place(down, column_, v.down, column_->height() - down->height() - 1);
    Place(up, column_, v.up, 1);
}

void ScrollCues::Page(QLabel* cue) {
    if (!box_->widget()) return;
    QScrollBar* bar = box_->verticalScrollBar();
    const double target = ScrollCuePageTarget(box_->viewport()->height(), box_->widget()->height(), bar->value(),
                                              cue == down ? +1 : -1);
    bar->setValue(int(target));
    // A scroll bar already at its end emits no valueChanged, so the cues are refreshed here as
    // well.
    Update();
}

bool ScrollCues::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    if (watched == down || watched == up) {
        if (t == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            Page(static_cast<QLabel*>(watched));
            return true;
        }
        // A press is swallowed too, so it does not reach the column behind; other events go on to
        // the label.
        return t == QEvent::MouseButtonPress;
    }
    if (t == QEvent::Resize || t == QEvent::Move) Update();
    return false;
}

} // namespace tq
