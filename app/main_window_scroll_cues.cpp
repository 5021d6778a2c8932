// The scroll cues of the two side panels: "▾" at the bottom right while more content
// lies below, "▴" at the top right while more lies above; a click pages the panel.
#include "app/main_window.h"

#include "core/side_panel_scroll.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

namespace tq {

namespace {

// Builds four small arrow labels, two for each side panel, and shows each one only while there is
// content to reach in its direction. Scroll bar signals lead to UpdateScrollCues, which measures
// each panel and shows, hides or moves its pair. A click takes the opposite path: ScrollCueClick
// reads the panel and direction stored on the label and moves the scroll bar.
constexpr int kCueSize = 16;

// The box and the sign of the tag travel with the label as properties, so one click handler serves
// all four cues. A QLabel has no clicked signal, hence the event filter on the window.
QLabel* MakeScrollCue(MainWindow* form, QWidget* layout, QScrollArea* box, int tag, const QString& name) {
    auto* cue = new QLabel(tag > 0 ? QStringLiteral("\u25BE") : QStringLiteral("\u25B4"), layout);
    cue->setObjectName(name);
    cue->setFixedSize(kCueSize, kCueSize);
    cue->setAlignment(Qt::AlignCenter);
    cue->setCursor(Qt::PointingHandCursor);
    cue->setStyleSheet(QStringLiteral("QLabel { color: #FFFFFF; background: transparent; font-size: 20px; }"));
    cue->setProperty("cueBox", QVariant::fromValue<QObject*>(box));
    cue->setProperty("cueTag", tag);
    cue->installEventFilter(form);
    cue->hide();
    cue->raise();
    return cue;
}

void PlaceScrollCue(QLabel* cue, QWidget* layout, bool show, int y) {
    // isVisibleTo ignores whether the panel itself is hidden, so the comparison also holds before
    // the window is shown.
    if (cue->isVisibleTo(layout) != show) cue->setVisible(show);
    if (!show) return;  // a hidden cue stays where it is
    // The cue reaches 4 pixels past the layout's right edge: a width of 250 gives 250 - 16 + 4 =
    // 238.
    const int x = layout->width() - cue->width() + 4;
    if (cue->x() != x || cue->y() != y) cue->move(x, y);
    cue->raise();
}

void UpdateScrollCuePair(QScrollArea* box, QWidget* layout, QLabel* down, QLabel* up) {
    const double vh = box->viewport()->height();
    // A box without content counts as height 0.
    const double ch = box->widget() ? box->widget()->height() : 0;
    const double y = box->verticalScrollBar()->value();
    const ScrollCueVisibility v = ScrollCuesFor(vh, ch, y);
    PlaceScrollCue(down, layout, v.down, layout->height() - down->height() - 1);
    PlaceScrollCue(up, layout, v.up, 1);
}

} // namespace

void MainWindow::CreateScrollCues() {
    // A second call would add another set of labels and connect the scroll bars twice.
    if (FLeftDownCue) return;
    // The right panel's cues sit on its plate, which does not scroll with the content.
    FLeftDownCue = MakeScrollCue(this, Layout3, PresentedScrollBox2, +1, QStringLiteral("FLeftDownCue"));
    FLeftUpCue = MakeScrollCue(this, Layout3, PresentedScrollBox2, -1, QStringLiteral("FLeftUpCue"));
    FRightDownCue = MakeScrollCue(this, RightPanelRect, PresentedScrollBox3, +1, QStringLiteral("FRightDownCue"));
    FRightUpCue = MakeScrollCue(this, RightPanelRect, PresentedScrollBox3, -1, QStringLiteral("FRightUpCue"));
    for (QScrollArea* box : {PresentedScrollBox2, PresentedScrollBox3}) {
        QScrollBar* bar = box->verticalScrollBar();
        connect(bar, &QScrollBar::valueChanged, this, [this] { UpdateScrollCues(); });
        // The range changes when the content or the viewport is resized, which can alter the cues
        // without any scrolling.
        connect(bar, &QScrollBar::rangeChanged, this, [this] { UpdateScrollCues(); });
    }
}

void MainWindow::UpdateScrollCues() {
    // Signals may arrive before the cues exist or while the window is being torn down.
    if (!FLeftDownCue || run_.destroying) return;
    UpdateScrollCuePair(PresentedScrollBox2, Layout3, FLeftDownCue, FLeftUpCue);
    UpdateScrollCuePair(PresentedScrollBox3, RightPanelRect, FRightDownCue, FRightUpCue);
}

void MainWindow::ScrollCueClick(QLabel* cue) {
    auto* box = qobject_cast<QScrollArea*>(cue->property("cueBox").value<QObject*>());
    if (!box || !box->widget()) return;
    QScrollBar* bar = box->verticalScrollBar();
    const double target = ScrollCuePageTarget(box->viewport()->height(), box->widget()->height(), bar->value(),
                                              cue->property("cueTag").toInt());
    bar->setValue(int(target));
    // setValue emits nothing when the value stays the same, so the cues are refreshed here as
    // well.
    UpdateScrollCues();
}

} // namespace tq
